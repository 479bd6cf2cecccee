/*
 * Checks TAsciiIniFile against a file system held in memory: a file is put under a path, an ini
 * object is made over it, entries are looked up or changed, and the file's bytes are compared with
 * the expected ones. Many tests make the object in an inner block, because its destructor does the
 * write-back and the file can be judged only after the block ends. Where the bytes alone would not
 * tell enough, the modification stamp, the list of operations or the list of paths is compared as
 * well.
 */
#include "installer/ascii_ini_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "installer/ini_file_error.h"
#include "support/memory_file_system.h"

namespace installer {
namespace {

using Strings = std::vector<std::string>;

// The file system is a member, so it outlives the ini objects the tests make; their destructors
// may still write through it.
class AsciiIniFileTest : public testing::Test {
 protected:
  // The operations are cleared after the file is added, so that a later look at operations() shows
  // what the ini object did and not the set-up.
  void AddIni(const std::string& contents, bool read_only = false) {
    fs_.AddFile(kPath, contents, read_only);
    fs_.ClearOperations();
  }

  static constexpr const char kPath[] = "/cfg/test.ini";
  test_support::MemoryFileSystem fs_;
};

// The section is looked up as "main" and the key as "name", yet both are found, and of "Name" and
// "NAME" the earlier entry wins. The blanks around the equals sign belong to neither key nor
// value.
TEST_F(AsciiIniFileTest, ReadStringFindsTheFirstMatchCaseBlind) {
  AddIni("[Main]\r\nName = first\r\nNAME=second\r\nEmpty=\r\n");
  TAsciiIniFile ini(fs_, kPath);
  EXPECT_EQ(ini.ReadString("main", "name", "dflt"), "first");
  EXPECT_EQ(ini.ReadString("Main", "Empty", "dflt"), "");  // an empty value is a value
  EXPECT_EQ(ini.ReadString("Main", "Missing", "dflt"), "dflt");
  EXPECT_EQ(ini.ReadString("Other", "Name", "dflt"), "dflt");
  EXPECT_EQ(ini.ReadString("Main ", "Name", "dflt"), "dflt");  // lengths must be equal
}

TEST_F(AsciiIniFileTest, ReadCharTakesTheFirstCharacter) {
  AddIni("[S]\r\nLetter=xyz\r\nEmpty=\r\n");
  TAsciiIniFile ini(fs_, kPath);
  EXPECT_EQ(ini.ReadChar("S", "Letter", '?'), 'x');
  EXPECT_EQ(ini.ReadChar("S", "Missing", '?'), '?');
  EXPECT_EQ(ini.ReadChar("S", "Empty", '?'), '?');
}

// The default is -1, so each case that expects -1 is a text that must be refused as a whole: "12a"
// does not give 12, and 99999999999 is too large for 32 bits, while 2147483647 is the largest
// value that fits. A sign may stand in front, but not two.
TEST_F(AsciiIniFileTest, ReadIntegerTakesDecimalTextOnly) {
  AddIni(
      "[N]\r\nPlain=42\r\nNegative=-7\r\nPlus=+5\r\nBlanks =  12 \r\nTrailing=12a\r\n"
      "Empty=\r\nHuge=99999999999\r\nHex=0x10\r\nSigns=+-3\r\nMax=2147483647\r\n");
  TAsciiIniFile ini(fs_, kPath);
  const struct {
    const char* key;
    int32_t expected;
  } cases[] = {{"Plain", 42},    {"Negative", -7},    {"Plus", 5},    {"Blanks", 12},
               {"Trailing", -1}, {"Empty", -1},       {"Huge", -1},   {"Hex", -1},
               {"Signs", -1},    {"Max", 2147483647}, {"Missing", -1}};
  for (const auto& c : cases) EXPECT_EQ(ini.ReadInteger("N", c.key, -1), c.expected) << c.key;
}

// The entry "yes" is read with both defaults: getting true once and false once shows that the
// default comes back, not a fixed value. "1" is likewise no truth value here.
TEST_F(AsciiIniFileTest, ReadBoolKnowsTrueAndFalseInAnyCase) {
  AddIni("[B]\r\nA=True\r\nB=false\r\nC=TRUE\r\nD=yes\r\nE=1\r\n");
  TAsciiIniFile ini(fs_, kPath);
  EXPECT_TRUE(ini.ReadBool("B", "A", false));
  EXPECT_FALSE(ini.ReadBool("B", "B", true));
  EXPECT_TRUE(ini.ReadBool("B", "C", false));
  EXPECT_TRUE(ini.ReadBool("B", "D", true));
  EXPECT_FALSE(ini.ReadBool("B", "D", false));
  EXPECT_FALSE(ini.ReadBool("B", "E", false));
  EXPECT_TRUE(ini.ReadBool("B", "Missing", true));
}

// The lists start with "kept" to show that reading appends and does not clear. A line is split at
// its first equals sign, so "a=x=y" is key "a" with value "x=y", and the 600 characters must come
// back uncut.
TEST_F(AsciiIniFileTest, ReadSectionAndReadSectionValuesAppendInOrder) {
  const std::string long_value(600, 'p');
  AddIni("[S]\r\nb = 2\r\na=x=y\r\nLong=" + long_value + "\r\n[T]\r\nz=9\r\n");
  TAsciiIniFile ini(fs_, kPath);
  Strings keys = {"kept"};
  ini.ReadSection("s", &keys);
  EXPECT_EQ(keys, (Strings{"kept", "b", "a", "Long"}));
  Strings values = {"kept"};
  ini.ReadSectionValues("S", &values);
  EXPECT_EQ(values, (Strings{"kept", "b=2", "a=x=y", "Long=" + long_value}));
  Strings untouched = {"kept"};
  ini.ReadSectionValues("Missing", &untouched);
  ini.ReadSection("Missing", &untouched);
  EXPECT_EQ(untouched, (Strings{"kept"}));
  EXPECT_FALSE(ini.changed());
}

// A delete or erase that finds nothing must not mark the object changed, or the destructor would
// rewrite the file in its own layout.
TEST_F(AsciiIniFileTest, OnlyReadFileIsNotTouched) {
  AddIni("; comment\r\n[S]\r\nA = 1\r\n");
  // Equal contents would not reveal a rewrite with the same bytes, so the stamp is compared too.
  const uint64_t stamp = fs_.ModificationStamp(kPath);
  {
    TAsciiIniFile ini(fs_, kPath);
    Strings values;
    ini.ReadSectionValues("S", &values);
    ini.ReadString("S", "A", "");
    ini.DeleteKey("S", "Missing");
    ini.DeleteKey("Missing", "A");
    ini.EraseSection("Missing");
  }
  EXPECT_EQ(fs_.Contents(kPath), "; comment\r\n[S]\r\nA = 1\r\n");
  EXPECT_EQ(fs_.ModificationStamp(kPath), stamp);
  EXPECT_TRUE(fs_.operations().empty());
}

// The entry keeps its place and the spelling "Key" from the file, although the caller wrote "KEY";
// just its value is new. The later "key=2" stays.
TEST_F(AsciiIniFileTest, WriteStringReplacesTheFirstMatchWhereItStands) {
  AddIni("[S]\r\nKey=1\r\nOther=x\r\nkey=2\r\n");
  {
    TAsciiIniFile ini(fs_, kPath);
    ini.WriteString("s", "KEY", "new");
  }
  EXPECT_EQ(fs_.Contents(kPath), "[S]\r\n\r\nKey=new\r\nOther=x\r\nkey=2\r\n\r\n");
}

TEST_F(AsciiIniFileTest, WriteStringAppendsANewKeyAtTheEndOfItsOwnSection) {
  AddIni("[A]\r\nx=1\r\n[B]\r\ny=2\r\n");
  {
    TAsciiIniFile ini(fs_, kPath);
    ini.WriteString("a", "New Key", " spaced ");
    ini.WriteString("C", "z", "3");
  }
  // The write-back puts an empty line after each section's name and another after its last entry,
  // which the loaded file did not have. The new key lands before [B], with the blanks of its value
  // kept.
  EXPECT_EQ(fs_.Contents(kPath),
            "[A]\r\n\r\nx=1\r\nNew Key= spaced \r\n\r\n"
            "[B]\r\n\r\ny=2\r\n\r\n"
            "[C]\r\n\r\nz=3\r\n\r\n");
}

// The old and new values are not compared: a write marks the file changed even when it alters
// nothing. The rewrite then shows in the layout, as "A = 1" becomes "A=1".
TEST_F(AsciiIniFileTest, WriteStringOfTheSameValueStillRewrites) {
  AddIni("[S]\r\nA = 1\r\n");
  {
    TAsciiIniFile ini(fs_, kPath);
    ini.WriteString("S", "A", "1");
    EXPECT_TRUE(ini.changed());
  }
  EXPECT_EQ(fs_.Contents(kPath), "[S]\r\n\r\nA=1\r\n\r\n");
}

TEST_F(AsciiIniFileTest, WriteIntegerAndWriteBoolWriteTheirTexts) {
  AddIni("");
  {
    TAsciiIniFile ini(fs_, kPath);
    ini.WriteInteger("S", "N", -12);
    ini.WriteBool("S", "Yes", true);
    ini.WriteBool("S", "No", false);
    // These reads come before the write-back, so the values come from memory.
    EXPECT_EQ(ini.ReadInteger("S", "N", 0), -12);
    EXPECT_TRUE(ini.ReadBool("S", "Yes", false));
  }
  EXPECT_EQ(fs_.Contents(kPath), "[S]\r\n\r\nN=-12\r\nYes=True\r\nNo=False\r\n\r\n");
}

// One call removes one entry, so the second spelling of the key survives and would be the match
// for the next lookup.
TEST_F(AsciiIniFileTest, DeleteKeyRemovesTheFirstMatchOnly) {
  AddIni("[S]\r\nLastEditDir=a\r\nKeep=1\r\nLASTEDITDIR=b\r\n");
  {
    TAsciiIniFile ini(fs_, kPath);
    ini.DeleteKey("S", "lasteditdir");
    EXPECT_TRUE(ini.changed());
  }
  EXPECT_EQ(fs_.Contents(kPath), "[S]\r\n\r\nKeep=1\r\nLASTEDITDIR=b\r\n\r\n");
}

TEST_F(AsciiIniFileTest, EraseSectionRemovesItAndForgetsTheCurrentSection) {
  AddIni("[A]\r\nx=1\r\n[B]\r\ny=2\r\n");
  {
    TAsciiIniFile ini(fs_, kPath);
    EXPECT_EQ(ini.ReadString("A", "x", ""), "1");  // A is now the current section
    // Erasing destroys the section object that the ini object still holds as its current one. The
    // pointer must be dropped with it, or the next read of "A" would use freed memory.
    ini.EraseSection("a");
    EXPECT_EQ(ini.ReadString("A", "x", "gone"), "gone");
    ini.WriteString("A", "n", "new");  // a new section, at the end
  }
  EXPECT_EQ(fs_.Contents(kPath), "[B]\r\n\r\ny=2\r\n\r\n[A]\r\n\r\nn=new\r\n\r\n");
}

// The sections are visited in changing order and letter case, so that a current section left over
// from the step before would give a wrong value or put a write in the wrong place.
TEST_F(AsciiIniFileTest, TheCurrentSectionFollowsEveryLookupAndChange) {
  AddIni("[A]\r\nk=a\r\n[B]\r\nk=b\r\n");
  {
    TAsciiIniFile ini(fs_, kPath);
    EXPECT_EQ(ini.ReadString("A", "k", ""), "a");
    EXPECT_EQ(ini.ReadString("b", "k", ""), "b");
    EXPECT_EQ(ini.ReadString("Missing", "k", "d"), "d");  // B stays current
    EXPECT_EQ(ini.ReadString("B", "k", ""), "b");
    ini.WriteString("C", "k", "c");
    ini.WriteString("a", "k", "a2");
    ini.WriteString("c", "k", "c2");
    EXPECT_EQ(ini.ReadString("A", "k", ""), "a2");
  }
  EXPECT_EQ(fs_.Contents(kPath),
            "[A]\r\n\r\nk=a2\r\n\r\n[B]\r\n\r\nk=b\r\n\r\n[C]\r\n\r\nk=c2\r\n\r\n");
}

TEST_F(AsciiIniFileTest, MissingFileGivesAnEmptyObjectAndNoFileUntilAWrite) {
  // The directory has to exist: without it the file could not be made, and the constructor would
  // throw.
  fs_.AddDir("/cfg");
  {
    TAsciiIniFile ini(fs_, kPath);
    EXPECT_TRUE(ini.sections().items().empty());
    EXPECT_FALSE(fs_.Exists(kPath));
  }
  EXPECT_FALSE(fs_.Exists(kPath));  // not written: nothing changed
  {
    TAsciiIniFile ini(fs_, kPath);
    ini.WriteString("S", "A", "1");
    EXPECT_FALSE(fs_.Exists(kPath));  // nothing reaches the disk before the write-back
  }
  EXPECT_EQ(fs_.Contents(kPath), "[S]\r\n\r\nA=1\r\n\r\n");
}

TEST_F(AsciiIniFileTest, FileThatCannotBeMadeRaises) {
  try {
    TAsciiIniFile ini(fs_, "/no/such/dir/test.ini");
    FAIL() << "no error raised";
  } catch (const EIniFileError& error) {
    EXPECT_STREQ(error.what(), "Cannot open ini-file.");
    EXPECT_EQ(error.file_name(), "/no/such/dir/test.ini");
    EXPECT_EQ(error.reason(), "No such file or directory");
  }
  // The failed attempt to make the file must leave nothing behind, neither a file nor a directory.
  EXPECT_EQ(fs_.AllPaths(), std::vector<std::string>{});
}

TEST_F(AsciiIniFileTest, TheErrorNamesTheFileAndTheSystemsReason) {
  AddIni("[S]\r\nA=1\r\n", /*read_only=*/true);
  fs_.AddDir("/cfg/dir.ini");
  const struct {
    const char* path;
    const char* reason;
  } cases[] = {
      {kPath, "Permission denied"},
      {"/cfg/dir.ini", "Is a directory"},
  };
  for (const auto& c : cases) {
    try {
      TAsciiIniFile ini(fs_, c.path);
      // ADD_FAILURE lets the loop go on to the next path, where FAIL would leave the test.
      ADD_FAILURE() << "no error raised for " << c.path;
    } catch (const EIniFileError& error) {
      EXPECT_STREQ(error.what(), "Cannot open ini-file.");
      EXPECT_EQ(error.file_name(), c.path);
      EXPECT_EQ(error.reason(), c.reason);
    }
  }
}

// The refusal comes when the object is made, before any change could be lost at write-back.
TEST_F(AsciiIniFileTest, ReadOnlyFileRaisesWhenOpenedForWriting) {
  AddIni("[S]\r\nA=1\r\n", /*read_only=*/true);
  EXPECT_THROW(TAsciiIniFile(fs_, kPath), EIniFileError);
  EXPECT_EQ(fs_.Contents(kPath), "[S]\r\nA=1\r\n");
  EXPECT_TRUE(fs_.operations().empty());
}

TEST_F(AsciiIniFileTest, DirectoryOfTheNameRaises) {
  fs_.AddDir(kPath);
  EXPECT_THROW(TAsciiIniFile(fs_, kPath), EIniFileError);
  EXPECT_TRUE(fs_.IsDir(kPath));
}

TEST_F(AsciiIniFileTest, ReadOnlyAccessReadsAReadOnlyFileAndNeverWrites) {
  AddIni("[S]\r\nA=1\r\n", /*read_only=*/true);
  {
    TAsciiIniFile ini(fs_, kPath, IniAccess::kReadOnly);
    EXPECT_EQ(ini.ReadString("S", "A", ""), "1");
    ini.WriteString("S", "A", "2");
    // The object is changed but may not write, so the answer is false, not the true of an object
    // with nothing to write.
    EXPECT_FALSE(ini.WriteBack());
  }
  // With the file writable again, it is the access mode alone that must hold back the write in the
  // destructor.
  fs_.SetReadOnly(kPath, false);
  {
    TAsciiIniFile ini(fs_, kPath, IniAccess::kReadOnly);
    ini.WriteString("S", "A", "2");
  }
  EXPECT_EQ(fs_.Contents(kPath), "[S]\r\nA=1\r\n");
  EXPECT_TRUE(fs_.operations().empty());
}

// With kReadWrite the constructor would find out whether the missing file can be made; here even
// that attempt must not show among the operations.
TEST_F(AsciiIniFileTest, ReadOnlyAccessMakesNoProbeForAMissingFile) {
  fs_.AddDir("/cfg");
  fs_.ClearOperations();
  TAsciiIniFile ini(fs_, kPath, IniAccess::kReadOnly);
  EXPECT_TRUE(ini.sections().items().empty());
  EXPECT_TRUE(fs_.operations().empty());
}

// Text() shows what would be written, with A=2 in the new layout, while loaded_text() still gives
// the bytes as read. A caller can compare the two without the file being touched.
TEST_F(AsciiIniFileTest, TrialAccessRefusesWhatReadWriteRefusesButNeverWrites) {
  AddIni("[S]\r\nA=1\r\n", /*read_only=*/true);
  EXPECT_THROW(TAsciiIniFile(fs_, kPath, IniAccess::kTrial), EIniFileError);
  fs_.SetReadOnly(kPath, false);
  fs_.ClearOperations();
  {
    TAsciiIniFile ini(fs_, kPath, IniAccess::kTrial);
    ini.WriteString("S", "A", "2");
    EXPECT_EQ(ini.Text(), "[S]\r\n\r\nA=2\r\n\r\n");
    EXPECT_EQ(ini.loaded_text(), "[S]\r\nA=1\r\n");
    EXPECT_FALSE(ini.WriteBack());
  }
  {
    // A missing file is not made to see whether it could be.
    TAsciiIniFile ini(fs_, "/cfg/missing.ini", IniAccess::kTrial);
    ini.WriteString("S", "A", "1");
    EXPECT_EQ(ini.loaded_text(), "");
  }
  EXPECT_EQ(fs_.Contents(kPath), "[S]\r\nA=1\r\n");
  EXPECT_FALSE(fs_.Exists("/cfg/missing.ini"));
  EXPECT_TRUE(fs_.operations().empty());
}

// Without a name the object still works as a store in memory; the change is dropped when it is
// destroyed.
TEST_F(AsciiIniFileTest, EmptyNameGivesAnObjectThatIsNeverWritten) {
  {
    TAsciiIniFile ini(fs_, "");
    ini.WriteString("S", "A", "1");
    EXPECT_EQ(ini.ReadString("S", "A", ""), "1");
  }
  EXPECT_TRUE(fs_.operations().empty());
}

TEST_F(AsciiIniFileTest, FullDiskAtWriteBackLeavesTheOriginalByteForByte) {
  const std::string original = "; keep me\r\n[S]\r\nA = 1\r\n";
  AddIni(original);
  // Compared again at the end, so that a partly written helper file left beside the original would
  // be noticed.
  const std::vector<std::string> paths = fs_.AllPaths();
  // The limit is set after the original is in place, so that it hits the write-back and not the
  // set-up.
  fs_.SetDiskLimit(10);
  {
    TAsciiIniFile ini(fs_, kPath);
    ini.WriteString("S", "B", "a value longer than what the disk can still take");
    EXPECT_FALSE(ini.WriteBack());
    // A failed write keeps the mark, so a later WriteBack tries again.
    EXPECT_TRUE(ini.changed());
  }  // the destructor's second try fails the same way, silently
  EXPECT_EQ(fs_.Contents(kPath), original);
  EXPECT_EQ(fs_.AllPaths(), paths);
}

TEST_F(AsciiIniFileTest, WriteBackClearsTheChangedFlag) {
  AddIni("[S]\r\nA=1\r\n");
  TAsciiIniFile ini(fs_, kPath);
  ini.WriteString("S", "A", "2");
  EXPECT_TRUE(ini.WriteBack());
  EXPECT_FALSE(ini.changed());
  // The first write is cleared from the list, so the empty list below proves that the second
  // WriteBack returned true without writing.
  fs_.ClearOperations();
  EXPECT_TRUE(ini.WriteBack());
  EXPECT_TRUE(fs_.operations().empty());
  EXPECT_EQ(fs_.Contents(kPath), "[S]\r\n\r\nA=2\r\n\r\n");
}

// Clearing the mark is enough to stop the destructor from writing, although the new value is still
// in memory.
TEST_F(AsciiIniFileTest, DiscardChangesKeepsTheFileAsItWas) {
  AddIni("[S]\r\nA=1\r\n");
  {
    TAsciiIniFile ini(fs_, kPath);
    ini.WriteString("S", "A", "2");
    ini.DiscardChanges();
  }
  EXPECT_EQ(fs_.Contents(kPath), "[S]\r\nA=1\r\n");
  EXPECT_TRUE(fs_.operations().empty());
}

TEST_F(AsciiIniFileTest, WriteBackReplacesTheFileAsAWhole) {
  AddIni("[S]\r\nA=1\r\n");
  {
    TAsciiIniFile ini(fs_, kPath);
    ini.WriteString("S", "A", "2");
  }
  // The list must hold exactly this one entry: writing in place or in several steps would show as
  // something else.
  EXPECT_EQ(fs_.operations(), std::vector<std::string>{"ReplaceFile /cfg/test.ini"});
}

}  // namespace
}  // namespace installer
