/*
 * Feeds byte strings to a VtScreen and compares the page it builds with what a terminal would
 * show. The table-driven test covers text and cursor movement on a small 5 by 10 page, where
 * wrapping and scrolling need only short input. The separate tests cover what rows of text cannot
 * show: colours, cursor position, scrolled-off rows, skipped sequences and input cut into pieces.
 */
#include "support/vt_screen.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace test_support {
namespace {

struct ScreenCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> rows;  // rows 1.. of the page; later rows must be empty
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ScreenCase; failures then print the case name.
void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.name; }

class VtScreenRowsTest : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(VtScreenRowsTest, ShowsTheExpectedRows) {
  const ScreenCase& c = GetParam();
  VtScreen screen(5, 10);
  screen.Feed(c.bytes);
  // Goes through the whole page, not just the listed rows, so stray output further down also
  // fails.
  for (int row = 1; row <= screen.rows(); ++row) {
    std::string expected = row <= static_cast<int>(c.rows.size()) ? c.rows[row - 1] : "";
    EXPECT_EQ(screen.Row(row), expected) << "row " << row;
  }
}

// In LongLineWrapsAndScrolls, "Compile: a" fills the 10 columns of row 4, "/long" wraps to row 5,
// and the LF there scrolls both up to rows 3 and 4. The literal after \x07 is split because a
// following "b" would be read as another hex digit.
const ScreenCase kScreenCases[] = {
    {"PlainText", "abc", {"abc"}},
    {"CrLf", "ab\r\ncd\r\n", {"ab", "cd"}},
    {"BareLfKeepsTheColumn", "ab\ncd", {"ab", "  cd"}},
    {"CrOverwrites", "abcd\rxy", {"xycd"}},
    {"HomeAndClear", "junk\r\nmore\x1b[H\x1b[2Jnew", {"new"}},
    {"CursorPosition", "\x1b[3;4Hx\x1b[1;1Hy", {"y", "", "   x"}},
    {"PositionDefaults", "\x1b[2;5H\x1b[;2Hz", {" z"}},
    {"PositionIsClamped", "\x1b[99;99Hx", {"", "", "", "", "         x"}},
    {"ClearToEndOfRow", "abcdef\x1b[1;3H\x1b[K", {"ab"}},
    {"ClearToEndOfRowKeepsOtherRows", "one\r\ntwo\x1b[1;1H\x1b[K", {"", "two"}},
    {"StatusRowOverwritten",
     "\x1b[4;1H\x1b[KCompile: x\r\n\x1b[4;1H\x1b[KCopy: b\r\n",
     {"", "", "", "Copy: b"}},
    {"LongLineWrapsAndScrolls", "\x1b[4;1HCompile: a/long\r\n", {"", "", "Compile: a", "/long"}},
    {"ScrollAtTheBottom", "1\r\n2\r\n3\r\n4\r\n5\r\n6", {"2", "3", "4", "5", "6"}},
    {"FullRowThenCrLfMakesNoEmptyRow", "0123456789\r\nnext", {"0123456789", "next"}},
    {"FullRowThenTextWraps", "0123456789ab", {"0123456789", "ab"}},
    {"ColoursLeaveTheTextAlone", "\x1b[97mW\x1b[94mB\x1b[91mR\x1b[39m.", {"WBR."}},
    {"UnknownSequencesAreSkipped",
     "\x1b[?25la\x1b]0;title\x07"
     "b\x1b(Bc\x1b[5Xd",
     {"abcd"}},
    {"Tab", "a\tb", {"a       b"}},
    {"Backspace", "ab\bc", {"ac"}},
};

// The names become test name suffixes, so they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(Table, VtScreenRowsTest, ::testing::ValuesIn(kScreenCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VtScreenTest, SequenceSplitAtEveryByteGivesTheSamePage) {
  const std::string bytes = "\x1b[H\x1b[2J\x1b[97mhi\x1b[3;2H\x1b[94mthere\x1b[K\x1b[39m";
  VtScreen whole(5, 10), split(5, 10);
  whole.Feed(bytes);
  for (char ch : bytes) split.Feed(std::string(1, ch));
  for (int row = 1; row <= 5; ++row) EXPECT_EQ(split.Row(row), whole.Row(row));
  EXPECT_EQ(split.ColorAt(2, 3), 94);
  // Matching pages could both be wrong, so one row is also checked against fixed text.
  EXPECT_EQ(whole.Row(3), " there");
}

TEST(VtScreenTest, RecordsTheForegroundColourOfEachCell) {
  VtScreen screen;
  screen.Feed("\x1b[97mWhite \x1b[94mblue\x1b[0m \x1b[91mred\x1b[39m plain");
  EXPECT_EQ(screen.Row(1), "White blue red plain");
  EXPECT_EQ(screen.ColorAt(1, 1), 97);
  EXPECT_EQ(screen.ColorAt(6, 1), 97);
  // "White " fills columns 1 to 6, its blank included, so "blue" starts at 7.
  EXPECT_EQ(screen.ColorAt(7, 1), 94);
  EXPECT_EQ(screen.ColorAt(11, 1), VtScreen::kDefaultColor);  // after ESC[0m
  EXPECT_EQ(screen.ColorAt(12, 1), 91);
  EXPECT_EQ(screen.ColorAt(16, 1), VtScreen::kDefaultColor);
  EXPECT_EQ(screen.ColorAt(80, 25), VtScreen::kDefaultColor);  // never written
  EXPECT_EQ(screen.color(), VtScreen::kDefaultColor);
}

TEST(VtScreenTest, KeepsTheCursorScrolledRowsAndSkippedSequences) {
  VtScreen screen(2, 10);
  // The second LF comes on the bottom row of two and pushes "top" off.
  screen.Feed("top\r\nmid\r\nlow\x1b[?25h");
  EXPECT_EQ(screen.scrolled_off(), std::vector<std::string>{"top"});
  EXPECT_EQ(screen.Text(), "mid\nlow");
  EXPECT_EQ(screen.cursor_row(), 2);
  EXPECT_EQ(screen.cursor_column(), 4);
  EXPECT_EQ(screen.unhandled(), std::vector<std::string>{"\x1b[?25h"});
}

TEST(VtScreenTest, StandardPageIs25By80) {
  VtScreen screen;
  EXPECT_EQ(screen.rows(), 25);
  EXPECT_EQ(screen.columns(), 80);
  screen.Feed("\x1b[25;80HZ");
  EXPECT_EQ(screen.Row(25), std::string(79, ' ') + "Z");
  EXPECT_THROW(screen.Row(26), std::out_of_range);
}

}  // namespace
}  // namespace test_support
