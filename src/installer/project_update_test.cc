/*
 * Runs the entry splitting and the project file update against an in-memory file system, console
 * and error output, so that bytes, screen text, error lines and recorded operations can be
 * compared exactly. UpdateTree drives the whole walk, while UpdateFile opens the file's folder and
 * hands over that one file. Each call builds its own walker and ProjectWalk, and takes the entries
 * to set from dirs_, which a test must therefore fill first. When a call returns, all_updated_
 * holds the walk's verdict. Failures come from disk limits, refused renames, read-only files or a
 * file system that throws.
 */
#include "installer/project_update.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "installer/ini_file_error.h"
#include "platform/paths.h"
#include "support/fault_report.h"
#include "support/memory_console.h"
#include "support/memory_error_output.h"
#include "support/memory_file_system.h"
#include "support/memory_tree_walker.h"

namespace installer {
namespace {

using Strings = std::vector<std::string>;

// The first "=" alone separates: "Opt=a=b=c" gives "Opt" and "a=b=c", so a value may itself hold
// equals signs. The empty entry yields two empty parts and no error.
TEST(EntryNameValueTest, SplitAtTheFirstEquals) {
  const struct {
    const char* entry;
    const char* name;
    const char* value;
  } cases[] = {
      {"Library=C:\\Dev\\LIB", "Library", "C:\\Dev\\LIB"},
      {"Opt=a=b=c", "Opt", "a=b=c"},
      {"Empty=", "Empty", ""},
      {"=value", "", "value"},
      {"NoEquals", "NoEquals", ""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EntryName(c.entry), c.name) << c.entry;
    EXPECT_EQ(EntryValue(c.entry), c.value) << c.entry;
  }
}

// All lines that name a visited project file, in order.
Strings ProceedingLines(const test_support::MemoryConsole& console) {
  Strings lines;
  // written() holds the bare text. In transcript() a colour mark stands before "proceeding", so
  // the prefix test below would fail on it.
  const std::string& written = console.written();
  size_t start = 0;
  while (start < written.size()) {
    size_t end = written.find('\n', start);
    // A last line without a newline still counts: end becomes the size, and start, one beyond it,
    // then ends the loop.
    if (end == std::string::npos) end = written.size();
    const std::string line = written.substr(start, end - start);
    // A search from position 0 can match only at the start of the line, so this is a prefix test.
    // "proceeding " has 11 characters, and what follows them is the path.
    if (line.rfind("proceeding ", 0) == 0) lines.push_back(line.substr(11));
    start = end + 1;
  }
  return lines;
}

class ProjectUpdateTest : public testing::Test {
 protected:
  // The walk over `dir` as the installer makes it; all_updated_ tells
  // whether every project file was updated.
  int UpdateTree(test_support::MemoryFileSystem& fs, platform::Console& console,
                 const std::string& dir, const UpdateOptions& options = {}) {
    test_support::MemoryTreeWalker tree(fs);
    ProjectWalk walk{console, errors_, dirs_, options};
    const int changed = UpdateProjectTree(tree, walk, dir);
    // Reached only when the walk returns; after an exception all_updated_ keeps its former value.
    all_updated_ = walk.all_updated;
    return changed;
  }
  int UpdateTree(const std::string& dir, const UpdateOptions& options = {}) {
    return UpdateTree(fs_, console_, dir, options);
  }

  // One project file, reached through its folder as the walk reaches it.
  bool UpdateFile(const std::string& path, const UpdateOptions& options = {}) {
    test_support::MemoryTreeWalker tree(fs_);
    std::string reason;
    const auto dir = tree.OpenTree(platform::DirName(path), &reason);
    EXPECT_NE(dir, nullptr) << path;
    // EXPECT_NE does not leave the function, so a null folder has to be caught here before it is
    // dereferenced below.
    if (dir == nullptr) return false;
    ProjectWalk walk{console_, errors_, dirs_, options};
    // walk.tree stays null on this way in, as UpdateProjectTree is what sets it. The tests read
    // the contents as soon as the call returns, so the rewrite must be finished by then.
    const bool changed = UpdateProjectFile(*dir, platform::BaseName(path), walk, path);
    all_updated_ = walk.all_updated;
    return changed;
  }

  test_support::MemoryFileSystem fs_;
  test_support::MemoryConsole console_{25, 200};
  test_support::MemoryErrorOutput errors_;
  // With both lists empty, as they are at the start of each test, an update has nothing to set and
  // can only remove last edit directories.
  StandardDirectories dirs_;
  bool all_updated_ = true;
};

// Shows each effect of a rewrite at once. The comment line goes, the blanks around "=" close up,
// and an empty line follows each heading and ends each section. Library is overwritten in place,
// Units is added at the end of its section, and LastEditDir disappears. The Win32 section is
// appended because the file has none, and [Options] keeps its setting but takes the new layout
// too.
TEST_F(ProjectUpdateTest, WorkedExampleByteForByte) {
  fs_.AddFile("/samples/demo.kpr",
              "; sample project\r\n"
              "[Directories OS/2]\r\n"
              "Library = D:\\Old\\LIB\r\n"
              "LastEditDir=D:\\Old\\SRC\r\n"
              "\r\n"
              "[Options]\r\n"
              "Debug=1\r\n");
  dirs_.os2 = {"Library=C:\\Dev\\LIB", "Units=C:\\Dev\\UNITS"};
  dirs_.win32 = {"Library=C:\\Dev\\W32LIB"};
  UpdateFile("/samples/demo.kpr");
  EXPECT_EQ(fs_.Contents("/samples/demo.kpr"),
            "[Directories OS/2]\r\n"
            "\r\n"
            "Library=C:\\Dev\\LIB\r\n"
            "Units=C:\\Dev\\UNITS\r\n"
            "\r\n"
            "[Options]\r\n"
            "\r\n"
            "Debug=1\r\n"
            "\r\n"
            "[Directories Win32]\r\n"
            "\r\n"
            "Library=C:\\Dev\\W32LIB\r\n"
            "\r\n");
  EXPECT_EQ(console_.transcript(),
            "[color white]proceeding [color light red]/samples/demo.kpr\n[color white]");
}

// Keys match without regard to case and the file's spelling survives, so the entry Units changes
// the line UNITS. Units is listed twice: /u1 is set first and /u2 replaces it, leaving one line.
// Library is missing from the OS/2 section and goes after Mine. The sections stay in the file's
// order, here Win32 first.
TEST_F(ProjectUpdateTest, KeysKeepTheirCaseAndPlaceAndTheLaterSettingWins) {
  fs_.AddFile("/p.kpr",
              "[Directories Win32]\r\nlibrary=old\r\nExtra=stays\r\n"
              "[Directories OS/2]\r\nUNITS=old\r\nMine=1\r\n");
  dirs_.os2 = {"Units=/u1", "Library=/l", "Units=/u2"};
  dirs_.win32 = {"Library=/w"};
  UpdateFile("/p.kpr");
  EXPECT_EQ(fs_.Contents("/p.kpr"),
            "[Directories Win32]\r\n\r\nlibrary=/w\r\nExtra=stays\r\n\r\n"
            "[Directories OS/2]\r\n\r\nUNITS=/u2\r\nMine=1\r\nLibrary=/l\r\n\r\n");
}

// The blanks belong to the section's name, so this section counts as a different one: its old
// Library stays, and a second section is appended for the new value. No Win32 section appears,
// because that list is empty.
TEST_F(ProjectUpdateTest, BlanksInsideTheBracketsDoNotMatch) {
  fs_.AddFile("/p.kpr", "[ Directories OS/2 ]\r\nLibrary=old\r\n");
  dirs_.os2 = {"Library=/new"};
  UpdateFile("/p.kpr");
  EXPECT_EQ(fs_.Contents("/p.kpr"),
            "[ Directories OS/2 ]\r\n\r\nLibrary=old\r\n\r\n"
            "[Directories OS/2]\r\n\r\nLibrary=/new\r\n\r\n");
}

// The key is matched in any case, but just the first match in each section goes: "lastEditDir=a"
// is removed and "LastEditDir=second" stays. The Win32 section loses its own line independently.
TEST_F(ProjectUpdateTest, LastEditDirInAnyCaseRemovedOncePerSection) {
  fs_.AddFile("/p.kpr",
              "[Directories OS/2]\r\nlastEditDir=a\r\nLastEditDir=second\r\n"
              "[Directories Win32]\r\nLASTEDITDIR=b\r\nKeep=1\r\n");
  UpdateFile("/p.kpr");
  EXPECT_EQ(fs_.Contents("/p.kpr"),
            "[Directories OS/2]\r\n\r\nLastEditDir=second\r\n\r\n"
            "[Directories Win32]\r\n\r\nKeep=1\r\n\r\n");
}

// The lists are empty and the one LastEditDir stands in [Other], which is not a target section.
// With nothing to set or remove, the layout is not tidied either: the comment and the blanks
// around "=" survive.
TEST_F(ProjectUpdateTest, NothingToWriteLeavesTheFileUntouched) {
  const std::string original =
      "; c\r\n[Directories OS/2]\r\nLibrary = x\r\n[Other]\r\nLastEditDir=y\r\n";
  fs_.AddFile("/p.kpr", original);
  const uint64_t stamp = fs_.ModificationStamp("/p.kpr");
  // Starts the record afresh, so that what is found in it below can only come from the update.
  fs_.ClearOperations();
  UpdateFile("/p.kpr");
  EXPECT_EQ(fs_.Contents("/p.kpr"), original);
  EXPECT_EQ(fs_.ModificationStamp("/p.kpr"), stamp);
  EXPECT_TRUE(fs_.operations().empty());
}

TEST_F(ProjectUpdateTest, FileWhoseBytesWouldStayTheSameIsNotRewritten) {
  const std::string updated =
      "[Directories OS/2]\r\n\r\nLibrary=/l\r\n\r\n[Directories Win32]\r\n\r\nLibrary=/w\r\n\r\n";
  dirs_.os2 = {"Library=/l"};
  dirs_.win32 = {"Library=/w"};
  fs_.AddFile("/p.kpr", updated);
  // Equal contents would also result from a needless rewrite with the same bytes. The stamp and
  // the operations are what tell the two cases apart.
  const uint64_t stamp = fs_.ModificationStamp("/p.kpr");
  fs_.ClearOperations();
  EXPECT_FALSE(UpdateFile("/p.kpr"));
  EXPECT_EQ(fs_.Contents("/p.kpr"), updated);
  EXPECT_EQ(fs_.ModificationStamp("/p.kpr"), stamp);
  EXPECT_TRUE(fs_.operations().empty());
  // The file is shown as visited although it is left alone, since the line does not depend on
  // whether anything changes.
  EXPECT_EQ(console_.written(), "proceeding /p.kpr\n");
}

TEST_F(ProjectUpdateTest, SameKeysAndValuesInAnotherLayoutAreRewritten) {
  // Only the bytes count: the values are already there, the layout is not.
  fs_.AddFile("/p.kpr", "[Directories OS/2]\r\nLibrary = /l\r\n");
  // An entry to set is enough for new contents to be produced, even when its value is already
  // there. Here they differ from the old ones by the blanks around "=" and two empty lines.
  dirs_.os2 = {"Library=/l"};
  fs_.ClearOperations();
  EXPECT_TRUE(UpdateFile("/p.kpr"));
  EXPECT_EQ(fs_.Contents("/p.kpr"), "[Directories OS/2]\r\n\r\nLibrary=/l\r\n\r\n");
  // The whole rewrite is recorded as a single replace of the file.
  EXPECT_EQ(fs_.operations(), Strings{"ReplaceFile /p.kpr"});
}

// Of the three files a.kpr and c.kpr would change, hence the count of 2, while b.kpr already has
// its final bytes and gets no diff. In a.kpr four lines become five: the comment goes and two
// empty lines come. The heading of c.kpr shows as removed and added because its line end changes
// from "\n" to "\r\n".
TEST_F(ProjectUpdateTest, DryRunShowsTheDiffAndWritesNothing) {
  fs_.AddFile("/s/a.kpr", "; old\r\n[Directories OS/2]\r\nLibrary=old\r\nKeep=1\r\n");
  fs_.AddFile("/s/b.kpr", "[Directories OS/2]\r\n\r\nLibrary=/l\r\n\r\n");
  fs_.AddFile("/s/sub/c.kpr", "[Directories OS/2]\nLastEditDir=x");
  const Strings paths = fs_.AllPaths();
  fs_.ClearOperations();
  dirs_.os2 = {"Library=/l"};
  UpdateOptions options;
  options.dry_run = true;
  EXPECT_EQ(UpdateTree("/s", options), 2);
  EXPECT_EQ(console_.written(),
            "proceeding /s/a.kpr\n"
            "--- /s/a.kpr\n"
            "+++ /s/a.kpr\n"
            "@@ -1,4 +1,5 @@\n"
            "-; old\r\n"
            " [Directories OS/2]\r\n"
            "-Library=old\r\n"
            "+\r\n"
            "+Library=/l\r\n"
            " Keep=1\r\n"
            "+\r\n"
            "proceeding /s/b.kpr\n"
            "proceeding /s/sub/c.kpr\n"
            "--- /s/sub/c.kpr\n"
            "+++ /s/sub/c.kpr\n"
            "@@ -1,2 +1,4 @@\n"
            "-[Directories OS/2]\n"
            "-LastEditDir=x\n"
            "\\ No newline at end of file\n"
            "+[Directories OS/2]\r\n"
            "+\r\n"
            "+Library=/l\r\n"
            "+\r\n");
  EXPECT_TRUE(fs_.operations().empty());
  // Compares the names as well, so a temporary file left behind would be noticed.
  EXPECT_EQ(fs_.AllPaths(), paths);
  EXPECT_EQ(console_.read_calls(), 0);
}

TEST_F(ProjectUpdateTest, DryRunRefusesAReadOnlyFileAsTheRealRunWould) {
  fs_.AddFile("/p.kpr", "[Directories OS/2]\r\n", /*read_only=*/true);
  dirs_.os2 = {"Library=/l"};
  UpdateOptions options;
  options.dry_run = true;
  // The dry run has to raise here too; otherwise it would announce a change that the real run
  // cannot make.
  EXPECT_THROW(UpdateFile("/p.kpr", options), EIniFileError);
}

// A value of 700 characters replaces one of 400, so a shorter fixed line length in reading or
// writing would show as a cut value or a leftover tail.
TEST_F(ProjectUpdateTest, LongSettingsValueReachesTheProjectUncut) {
  const std::string value(700, 'd');
  fs_.AddFile("/p.kpr", "[Directories OS/2]\r\nLibrary=" + std::string(400, 'o') + "\r\n");
  dirs_.os2 = {"Library=" + value};
  UpdateFile("/p.kpr");
  EXPECT_EQ(fs_.Contents("/p.kpr"), "[Directories OS/2]\r\n\r\nLibrary=" + value + "\r\n\r\n");
}

TEST_F(ProjectUpdateTest, ReadOnlyProjectFileRaisesNamingTheFileAndTheReason) {
  fs_.AddFile("/p.kpr", "[Directories OS/2]\r\n", /*read_only=*/true);
  dirs_.os2 = {"Library=/l"};
  try {
    UpdateFile("/p.kpr");
    // Reached only when nothing was thrown. The try block is used because the fields of the
    // exception are examined, not just its type.
    ADD_FAILURE() << "no EIniFileError";
  } catch (const EIniFileError& error) {
    EXPECT_STREQ(error.what(), "Cannot open ini-file.");
    EXPECT_EQ(error.file_name(), "/p.kpr");
    EXPECT_EQ(error.reason(), "Permission denied");
  }
  EXPECT_EQ(fs_.Contents("/p.kpr"), "[Directories OS/2]\r\n");
}

TEST_F(ProjectUpdateTest, InjectedFullDiskLeavesTheOriginalSaysSoAndGoesOn) {
  const std::string original = "[Directories OS/2]\r\nLibrary = old\r\n";
  fs_.AddFile("/s/p.kpr", original);
  fs_.AddFile("/s/sub/q.kpr", "[Directories OS/2]\r\n");
  const Strings paths = fs_.AllPaths();
  // Set after the files are added, so they exist in full and the limit strikes the replacements,
  // which are longer than 8 bytes.
  fs_.SetDiskLimit(8);
  dirs_.os2 = {"Library=/a/much/longer/library/path"};
  // A failed write is no exception here: the walk goes on to the file in the subdirectory, and
  // neither file is counted.
  EXPECT_EQ(UpdateTree("/s"), 0);
  EXPECT_FALSE(all_updated_);
  EXPECT_EQ(fs_.Contents("/s/p.kpr"), original);
  EXPECT_EQ(fs_.AllPaths(), paths);
  EXPECT_EQ(console_.read_calls(), 0);  // no error, no wait
  EXPECT_EQ(console_.written(), "proceeding /s/p.kpr\nproceeding /s/sub/q.kpr\n");
  EXPECT_EQ(errors_.lines(),
            (Strings{"kprinstaller: /s/p.kpr: not updated: No space left on device",
                     "kprinstaller: /s/sub/q.kpr: not updated: No space left on device"}));
  std::string told;
  for (const std::string& line : errors_.lines()) told += " \"" + line + "\"";
  // The conditions are evaluated again for the report, so that it tells what this run showed.
  test_support::ReportFault(
      test_support::fault_area::kFailedUpdates,
      "a full disk (injected into the in-memory file system)",
      "UpdateTree of two project files under a disk limit of 8 bytes",
      "told:" + told + ", " +
          test_support::Held(fs_.Contents("/s/p.kpr") == original && fs_.AllPaths() == paths,
                             "the files and names as they were") +
          ", " + test_support::Held(console_.read_calls() == 0, "no wait for Enter"));
}

TEST_F(ProjectUpdateTest, InjectedRefusedReplaceIsToldWithTheSystemsReason) {
  fs_.AddFile("/s/a.kpr", "[Directories OS/2]\r\nLastEditDir=x\r\n");
  fs_.AddFile("/s/b.kpr", "[Directories OS/2]\r\nLastEditDir=x\r\n");
  fs_.RefuseRename("/s/a.kpr");
  // Only b.kpr counts. A file whose commit fails after it was counted must be taken off again (see
  // ProjectWalk::not_written).
  EXPECT_EQ(UpdateTree("/s"), 1);
  EXPECT_FALSE(all_updated_);
  EXPECT_EQ(fs_.Contents("/s/a.kpr"), "[Directories OS/2]\r\nLastEditDir=x\r\n");
  // What remains of a section that loses its only key: the heading, the empty line after it and
  // the empty line that ends the section.
  EXPECT_EQ(fs_.Contents("/s/b.kpr"), "[Directories OS/2]\r\n\r\n\r\n");
  EXPECT_EQ(errors_.lines(), Strings{"kprinstaller: /s/a.kpr: not updated: Permission denied"});
  // The expectations above do not stop the test, so the list of lines may be empty here and is
  // checked before its first element is used.
  test_support::ReportFault(
      test_support::fault_area::kFailedUpdates,
      "a refused replace (injected into the in-memory file system)",
      "UpdateTree of a.kpr and b.kpr; the rename onto a.kpr is refused",
      "told: \"" + (errors_.lines().empty() ? std::string() : errors_.lines()[0]) + "\", " +
          test_support::Held(fs_.Contents("/s/a.kpr") == "[Directories OS/2]\r\nLastEditDir=x\r\n",
                             "a.kpr as it was") +
          ", " +
          test_support::Held(fs_.Contents("/s/b.kpr") == "[Directories OS/2]\r\n\r\n\r\n",
                             "b.kpr updated"));
}

TEST_F(ProjectUpdateTest, WhatIsNoRegularProjectFileIsToldAndLeftAlone) {
  const std::string project = "[Directories OS/2]\r\nLastEditDir=x\r\n";
  fs_.AddSpecialFile("/s/fifo.kpr");
  // The walk does not enter hidden directories, so what lies in .pipes and .store is reached only
  // through the links in /s.
  fs_.AddSpecialFile("/s/.pipes/pipe.kpr");
  fs_.AddSymlink("/s/to_pipe.kpr", ".pipes/pipe.kpr");
  fs_.AddFile("/elsewhere/out.kpr", project);
  fs_.AddSymlink("/s/outside.kpr", "/elsewhere/out.kpr");
  fs_.AddSymlink("/s/up.kpr", "../elsewhere/out.kpr");
  fs_.AddFile("/s/readme.txt", project);
  fs_.AddSymlink("/s/text.kpr", "readme.txt");
  fs_.AddSymlink("/s/dangling.kpr", "nowhere.kpr");
  fs_.AddFile("/s/.store/real.kpr", project);
  fs_.AddSymlink("/s/inside.kpr", ".store/real.kpr");
  // A dry run tells the same as the update would.
  for (const bool dry_run : {true, false}) {
    // The dry run has to come first. The update removes LastEditDir from real.kpr, and a dry run
    // after it would find nothing to change and return 0.
    SCOPED_TRACE(dry_run ? "dry run" : "update");
    // Drops the first round's lines, as both rounds are compared with the same full list.
    errors_ = test_support::MemoryErrorOutput();
    UpdateOptions options;
    options.dry_run = dry_run;
    // The one file counted is inside.kpr, a link to a project file within the samples folder.
    EXPECT_EQ(UpdateTree("/s", options), 1);
    EXPECT_FALSE(all_updated_);
    EXPECT_EQ(
        errors_.lines(),
        (Strings{
            "kprinstaller: /s/dangling.kpr: not updated: No such file or directory",
            "kprinstaller: /s/fifo.kpr: not updated: not a regular file",
            "kprinstaller: /s/outside.kpr: not updated: link leads outside the samples folder",
            "kprinstaller: /s/text.kpr: not updated: link leads to no project file",
            "kprinstaller: /s/to_pipe.kpr: not updated: not a regular file",
            "kprinstaller: /s/up.kpr: not updated: link leads outside the samples folder",
        }));
  }
  EXPECT_EQ(fs_.Contents("/elsewhere/out.kpr"), project);
  EXPECT_EQ(fs_.Contents("/s/readme.txt"), project);
  // Reached through the link inside.
  EXPECT_EQ(fs_.Contents("/s/.store/real.kpr"), "[Directories OS/2]\r\n\r\n\r\n");
  EXPECT_EQ(console_.read_calls(), 0);
}

// A file system whose replace of one file raises, as an error while the loaded
// project file is written would.
class ThrowingReplaceFileSystem : public test_support::MemoryFileSystem {
 public:
  explicit ThrowingReplaceFileSystem(std::string path) : path_(std::move(path)) {}
  bool ReplaceFile(const std::string& path, const std::string& contents) override {
    // Throws before the base class is called, so the file keeps its old contents.
    if (path == path_) throw std::runtime_error("write failed");
    return MemoryFileSystem::ReplaceFile(path, contents);
  }

 private:
  std::string path_;
};

TEST_F(ProjectUpdateTest, ErrorWhileWritingWaitsForEnterAndGoesOn) {
  for (const bool wait : {true, false}) {
    SCOPED_TRACE(wait ? "waiting" : "not waiting");
    // Each round needs a new file system and console: the first round already updates b.kpr, and
    // its read calls and text would count in the second.
    ThrowingReplaceFileSystem fs("/s/a.kpr");
    fs.AddFile("/s/a.kpr", "[Directories OS/2]\r\nLibrary=old\r\n");
    fs.AddFile("/s/b.kpr", "[Directories OS/2]\r\nLibrary=old\r\n");
    test_support::MemoryConsole console(25, 200);
    // The empty line stands for the user's Enter. The round that does not wait leaves it unread.
    console.AddInput("");
    dirs_.os2 = {"Library=/new"};
    UpdateOptions options;
    options.wait_after_error = wait;
    // The exception costs only a.kpr; the walk goes on and b.kpr is counted.
    EXPECT_EQ(UpdateTree(fs, console, "/s", options), 1);
    EXPECT_EQ(fs.Contents("/s/a.kpr"), "[Directories OS/2]\r\nLibrary=old\r\n");
    EXPECT_EQ(fs.Contents("/s/b.kpr"), "[Directories OS/2]\r\n\r\nLibrary=/new\r\n\r\n");
    EXPECT_EQ(console.read_calls(), wait ? 1 : 0);
    EXPECT_EQ(console.written(), "proceeding /s/a.kpr\nproceeding /s/b.kpr\n");
  }
}

// A directory's own files come before its subdirectories, so b.KPR precedes Demo.KPR/deep/d.kpr.
// Demo.KPR matches the pattern but is a directory: it is entered and not taken for a project file.
// Hidden files are updated, whereas hidden directories and the link to /elsewhere are passed by.
TEST_F(ProjectUpdateTest, TreeWalkOrderAndWhatIsVisited) {
  const std::string project = "[Directories OS/2]\r\nLastEditDir=x\r\n";
  const std::string updated = "[Directories OS/2]\r\n\r\n\r\n";
  fs_.AddFile("/s/b.KPR", project);
  fs_.AddFile("/s/A.kpr", project);
  fs_.AddFile("/s/.hidden.kpr", project);
  fs_.AddFile("/s/readme.txt", "LastEditDir=x\r\n");
  fs_.AddFile("/s/z/inner.kpr", project);
  fs_.AddFile("/s/Demo.KPR/deep/d.kpr", project);
  fs_.AddFile("/s/.git/hidden_dir.kpr", project);
  fs_.AddFile("/s/m/.n/below_hidden.kpr", project);
  fs_.AddFile("/s/m/m.kpr", project);
  fs_.AddFile("/elsewhere/linked.kpr", project);
  fs_.AddSymlink("/s/link", "/elsewhere");
  UpdateTree("/s");
  EXPECT_EQ(ProceedingLines(console_),
            (Strings{"/s/.hidden.kpr", "/s/A.kpr", "/s/b.KPR", "/s/Demo.KPR/deep/d.kpr",
                     "/s/m/m.kpr", "/s/z/inner.kpr"}));
  for (const char* path : {"/s/.hidden.kpr", "/s/A.kpr", "/s/b.KPR", "/s/Demo.KPR/deep/d.kpr",
                           "/s/m/m.kpr", "/s/z/inner.kpr"}) {
    EXPECT_EQ(fs_.Contents(path), updated) << path;
  }
  for (const char* path :
       {"/s/.git/hidden_dir.kpr", "/s/m/.n/below_hidden.kpr", "/elsewhere/linked.kpr"}) {
    EXPECT_EQ(fs_.Contents(path), project) << path;
  }
  EXPECT_EQ(fs_.Contents("/s/readme.txt"), "LastEditDir=x\r\n");
  EXPECT_TRUE(fs_.IsDir("/s/Demo.KPR"));
}

// Links to directories are refused only when met below the start. The start itself is followed,
// and its files are shown under the path given, not under /real.
TEST_F(ProjectUpdateTest, StartingDirectoryMayBeALink) {
  fs_.AddFile("/real/p.kpr", "[Directories OS/2]\r\nLastEditDir=x\r\n");
  fs_.AddSymlink("/samples", "/real");
  UpdateTree("/samples");
  EXPECT_EQ(ProceedingLines(console_), Strings{"/samples/p.kpr"});
  EXPECT_EQ(fs_.Contents("/real/p.kpr"), "[Directories OS/2]\r\n\r\n\r\n");
}

// A slash is put between folder and name without a look at how the folder ends: "" gives
// "/top.kpr" and "/s/" gives "/s//p.kpr".
TEST_F(ProjectUpdateTest, EmptyPathStartsAtTheRootAndTrailingSlashIsKept) {
  fs_.AddFile("/top.kpr", "[Directories OS/2]\r\n");
  fs_.AddFile("/s/p.kpr", "[Directories OS/2]\r\n");
  UpdateTree("");
  EXPECT_EQ(ProceedingLines(console_), (Strings{"/top.kpr", "/s/p.kpr"}));
  test_support::MemoryConsole second(25, 200);
  UpdateTree(fs_, second, "/s/");
  EXPECT_EQ(ProceedingLines(second), Strings{"/s//p.kpr"});
}

TEST_F(ProjectUpdateTest, MissingDirectoryYieldsNothing) {
  UpdateTree("/no/such/dir");
  EXPECT_EQ(console_.transcript(), "");
  EXPECT_TRUE(fs_.operations().empty());
}

TEST_F(ProjectUpdateTest, ReadOnlyFileStopsTheWalkAfterTheFilesBeforeIt) {
  const std::string project = "[Directories OS/2]\r\nLastEditDir=x\r\n";
  fs_.AddFile("/s/a.kpr", project);
  fs_.AddFile("/s/b.kpr", project, /*read_only=*/true);
  fs_.AddFile("/s/c.kpr", project);
  fs_.AddFile("/s/sub/d.kpr", project);
  // Unlike a failed write, a file that cannot be opened ends the walk. The rewrite of a.kpr must
  // still be committed before the exception gets out, while c.kpr and the subdirectory are not
  // reached.
  EXPECT_THROW(UpdateTree("/s"), EIniFileError);
  EXPECT_EQ(fs_.Contents("/s/a.kpr"), "[Directories OS/2]\r\n\r\n\r\n");
  EXPECT_EQ(fs_.Contents("/s/b.kpr"), project);
  EXPECT_EQ(fs_.Contents("/s/c.kpr"), project);
  EXPECT_EQ(fs_.Contents("/s/sub/d.kpr"), project);
}

}  // namespace
}  // namespace installer
