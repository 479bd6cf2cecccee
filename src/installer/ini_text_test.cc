/*
 * Runs ini texts through ParseIniText and FormatIniText and compares the result byte for byte. A
 * table of input and output pairs drives one parameterized test, which also hands what went in and
 * what came out to ReportFault. The plain tests after it look at what the table can't show: a
 * second read of written text, the parsed sections and entries themselves, and StripIniBlanks
 * alone.
 */
#include "installer/ini_text.h"

#include <gtest/gtest.h>

#include <string>

#include "support/fault_report.h"

namespace installer {
namespace {

using namespace std::string_literals;

struct FormatCase {
  // Becomes the last part of the test's name through the lambda at the end of the table, so it
  // must be unique there and hold only characters that GoogleTest accepts in a name.
  const char* name;
  // Both texts are std::string so that a NUL byte can be part of them. A literal with a NUL inside
  // needs the s suffix, since the conversion from a plain literal stops at the first NUL.
  std::string input;
  std::string written;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const FormatCase& c, std::ostream* out) { *out << c.name; }

class IniTextRoundTrip : public testing::TestWithParam<FormatCase> {};

TEST_P(IniTextRoundTrip, WritesTheFixedLayout) {
  const std::string written = FormatIniText(ParseIniText(GetParam().input));
  // A mismatch does not end the test here, so the report below is made either way, and it carries
  // the text actually written, not the expected one.
  EXPECT_EQ(written, GetParam().written);
  test_support::ReportFault(
      test_support::fault_area::kGarbageIni, std::string("ini text: ") + GetParam().name,
      "read and written back: \"" + test_support::Printable(GetParam().input) + "\"",
      "written \"" + test_support::Printable(written) + "\"");
}

const std::string kLongKey(300, 'k');
// 701 bytes with a "=" in the middle, so the line built from both constants is 300 + 1 + 701 =
// 1002 bytes and must still be split at its first "=".
const std::string kLongValue = std::string(400, 'v') + "=" + std::string(300, 'w');

// Some results need a second look. In MixedEndings, "\r\r\n" is a CR ending the header and then an
// empty line, and "\n\r" is an LF ending A=1 and then an empty line. A line of blanks is not
// empty, so it becomes an entry with empty key and value, written "=". Entries above the first
// header create the section named "", which a later "[]" finds again and adds to. The literal in
// CtrlZInsideALine is cut in two because "\x1A34" would be read as one long hex escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniTextRoundTrip,
    testing::Values(
        FormatCase{"Empty", "", ""},
        FormatCase{"CommentsAndBlankLinesDropped",
                   "; top\r\n# hash\r\n% percent\r\n\r\n[Main]\r\n\r\n;c\r\nA=1\r\n\r\n\r\nB=2\r\n",
                   "[Main]\r\n\r\nA=1\r\nB=2\r\n\r\n"},
        FormatCase{"BlanksAroundEqualsDropped", "[S]\r\n  Key \t=  some value  \r\n",
                   "[S]\r\n\r\nKey=some value\r\n\r\n"},
        FormatCase{"KeyWithoutEqualsGetsOne", "[S]\r\nLonely\r\n", "[S]\r\n\r\nLonely=\r\n\r\n"},
        FormatCase{"BlankOnlyLineIsAnEmptyEntry", "[S]\r\n   \t\r\n", "[S]\r\n\r\n=\r\n\r\n"},
        FormatCase{"IndentedCommentIsAKey", "[S]\r\n ; not a comment\r\n",
                   "[S]\r\n\r\n; not a comment=\r\n\r\n"},
        FormatCase{"TextAfterBracketIgnored", "[Sec] trailing ] text\r\nA=1\r\n",
                   "[Sec]\r\n\r\nA=1\r\n\r\n"},
        FormatCase{"HeaderWithoutBracketTakesTheRest", "[Open name \r\nA=1\r\n",
                   "[Open name ]\r\n\r\nA=1\r\n\r\n"},
        FormatCase{"BlanksInsideBracketsBelongToTheName", "[ Directories OS/2 ]\r\nA=1\r\n",
                   "[ Directories OS/2 ]\r\n\r\nA=1\r\n\r\n"},
        FormatCase{"SectionWithoutEntriesStillWritten", "[A]\r\n[B]\r\nx=1\r\n",
                   "[A]\r\n\r\n\r\n[B]\r\n\r\nx=1\r\n\r\n"},
        FormatCase{"HeadersInOtherLetterCaseJoinedUnderTheFirst",
                   "[Paths]\r\nA=1\r\n[Other]\r\nX=9\r\n[PATHS]\r\nB=2\r\n",
                   "[Paths]\r\n\r\nA=1\r\nB=2\r\n\r\n[Other]\r\n\r\nX=9\r\n\r\n"},
        FormatCase{"DuplicateKeysKept", "[S]\r\nK=1\r\nk=2\r\nK=3\r\n",
                   "[S]\r\n\r\nK=1\r\nk=2\r\nK=3\r\n\r\n"},
        FormatCase{"EntriesAboveTheFirstHeaderFirstWithoutHeader", "Top=1\r\n[S]\r\nA=2\r\n",
                   "Top=1\r\n\r\n[S]\r\n\r\nA=2\r\n\r\n"},
        FormatCase{"EmptyBracketsLaterStandAtTheirPlace", "[S]\r\nA=1\r\n[]\r\nN=2\r\n",
                   "[S]\r\n\r\nA=1\r\n\r\nN=2\r\n\r\n"},
        FormatCase{"EmptyBracketsLaterJoinTheEntriesAbove", "Top=1\r\n[S]\r\nA=1\r\n[]\r\nN=2\r\n",
                   "Top=1\r\nN=2\r\n\r\n[S]\r\n\r\nA=1\r\n\r\n"},
        FormatCase{"NamelessSectionWithoutEntriesIsOnlyItsEmptyLine", "[]\r\n[S]\r\n",
                   "\r\n[S]\r\n\r\n\r\n"},
        FormatCase{"IndentedBracketIsAKey", "[S]\r\n [x]=1\r\n", "[S]\r\n\r\n[x]=1\r\n\r\n"},
        FormatCase{"OpenBracketAloneIsTheNamelessSection", "[S]\r\nA=1\r\n[\r\nN=2\r\n",
                   "[S]\r\n\r\nA=1\r\n\r\nN=2\r\n\r\n"},
        FormatCase{"LineFeedEndings", "[S]\nA=1\n\nB=2\n", "[S]\r\n\r\nA=1\r\nB=2\r\n\r\n"},
        FormatCase{"CarriageReturnEndings", "[S]\rA=1\r\rB=2\r", "[S]\r\n\r\nA=1\r\nB=2\r\n\r\n"},
        FormatCase{"MixedEndings", "[S]\r\r\nA=1\n\rB=2\r\nC=3",
                   "[S]\r\n\r\nA=1\r\nB=2\r\nC=3\r\n\r\n"},
        FormatCase{"LastLineWithoutEnd", "[S]\r\nA=1", "[S]\r\n\r\nA=1\r\n\r\n"},
        FormatCase{"CtrlZEndsTheFile", "[S]\r\nA=1\r\n\x1A[T]\r\nB=2\r\n",
                   "[S]\r\n\r\nA=1\r\n\r\n"},
        FormatCase{"CtrlZInsideALine",
                   "[S]\r\nA=12\x1A"
                   "34\r\nB=2\r\n",
                   "[S]\r\n\r\nA=12\r\n\r\n"},
        FormatCase{"ValueKeepsFurtherEquals", "[S]\r\nA = b=c = d \r\n",
                   "[S]\r\n\r\nA=b=c = d\r\n\r\n"},
        FormatCase{"ControlBytesStrippedAtTheEnds",
                   "[S]\r\n\x01\tK\x1f = \x1f"
                   "V\x7f\x01\r\n",
                   "[S]\r\n\r\nK=V\x7f\r\n\r\n"},
        FormatCase{"NulAtTheEndsStrippedInsideKept", "[S]\r\n\0K=a\0b\0\r\n"s,
                   "[S]\r\n\r\nK=a\0b\r\n\r\n"s},
        FormatCase{"BytesAbove127KeptAsTheyAre", "[S\xE4]\r\n\xA0K\xE9=\xFFv\xA0\r\n",
                   "[S\xE4]\r\n\r\n\xA0K\xE9=\xFFv\xA0\r\n\r\n"},
        FormatCase{"LongLinesKeptWhole", "[S]\r\n" + kLongKey + "=" + kLongValue + "\r\n",
                   "[S]\r\n\r\n" + kLongKey + "=" + kLongValue + "\r\n\r\n"},
        FormatCase{"LongHeaderKeptWhole", "[" + kLongKey + "]\r\n",
                   "[" + kLongKey + "]\r\n\r\n\r\n"}),
    [](const testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

// Writing and reading again can lose an entry. The blank before ";note" makes the line a key at
// first, but the key is stored stripped and so is written at the start of its line, where the
// second read skips it. Of the two entries, A alone is left.
TEST(IniTextTest, IndentedCommentWrittenBackIsACommentWhenReadAgain) {
  const std::string written = FormatIniText(ParseIniText("[S]\r\n ;note\r\nA=1\r\n"));
  ASSERT_EQ(written, "[S]\r\n\r\n;note=\r\nA=1\r\n\r\n");
  const IniSectionList again = ParseIniText(written);
  // The size checks are ASSERTs because the indexing after them is not bounds-checked.
  ASSERT_EQ(again.items().size(), 1u);
  ASSERT_EQ(again.items()[0].section->entries().size(), 1u);
  EXPECT_EQ(again.items()[0].section->entries()[0].key, "A");
}

// Names and keys stand in reverse alphabetical order, so a container that sorted them would fail
// here.
TEST(IniTextTest, SectionsAndEntriesKeepFileOrder) {
  const IniSectionList sections = ParseIniText("[B]\r\nz=1\r\na=2\r\n[A]\r\nm=3\r\n");
  ASSERT_EQ(sections.items().size(), 2u);
  EXPECT_EQ(sections.items()[0].name, "B");
  EXPECT_EQ(sections.items()[1].name, "A");
  // entries() returns a small view object by value, whose life this reference extends. It points
  // to the section, so `sections` has to outlive it.
  const auto& entries = sections.items()[0].section->entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].key, "z");
  EXPECT_EQ(entries[0].value, "1");
  EXPECT_EQ(entries[1].key, "a");
  EXPECT_EQ(entries[1].value, "2");
}

// The edge lies between 0x20, the last byte stripped, and 0x21, the first one kept.
TEST(IniTextTest, StripRemovesOnlyBytesUpTo32) {
  // The space between x and y stays, because the scan from each end stops at the first byte above
  // 32.
  EXPECT_EQ(StripIniBlanks(" \t\r\n\x01x y\x20\x1f"), "x y");
  EXPECT_EQ(StripIniBlanks("\x21x\x21"), "\x21x\x21");
  // With nothing but blanks, the scan from the front runs to the end and leaves an empty view.
  EXPECT_EQ(StripIniBlanks("   "), "");
}

}  // namespace
}  // namespace installer
