/*
 * Compares diffs of small texts with the exact output expected, marks, counts and line ends
 * included. A table of cases goes through SplitDiffLines and DiffHunks together; separate tests
 * cover the path lines of UnifiedDiff and the splitting alone.
 */
#include "installer/line_diff.h"

#include <gtest/gtest.h>

#include <string>

namespace installer {
namespace {

struct DiffCase {
  const char* name;
  std::string old_text;  // one letter per line keeps the table readable
  std::string new_text;
  std::string hunks;  // as `diff -u` writes them
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DiffCase; a failure then shows the case's name instead of the bytes of the struct.
void PrintTo(const DiffCase& c, std::ostream* out) { *out << c.name; }

class LineDiffTest : public testing::TestWithParam<DiffCase> {};

TEST_P(LineDiffTest, HunksAsDiffWritesThem) {
  const DiffCase& c = GetParam();
  // Uses the default context of 3. The split lines are views into the strings of `c`, which the
  // test parameter keeps alive through the call.
  EXPECT_EQ(DiffHunks(SplitDiffLines(c.old_text), SplitDiffLines(c.new_text)), c.hunks);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineDiffTest,
    testing::Values(
        DiffCase{"NoChange", "a\nb\nc\n", "a\nb\nc\n", ""}, DiffCase{"BothEmpty", "", "", ""},
        DiffCase{"IntoEmptyText", "", "a\nb\n", "@@ -0,0 +1,2 @@\n+a\n+b\n"},
        DiffCase{"AllRemoved", "a\nb\n", "", "@@ -1,2 +0,0 @@\n-a\n-b\n"},
        DiffCase{"ChangeAtTheStart", "a\nb\nc\nd\ne\nf\n", "X\nb\nc\nd\ne\nf\n",
                 "@@ -1,4 +1,4 @@\n-a\n+X\n b\n c\n d\n"},
        DiffCase{"ChangeAtTheEnd", "a\nb\nc\nd\ne\nf\n", "a\nb\nc\nd\ne\nX\n",
                 "@@ -3,4 +3,4 @@\n c\n d\n e\n-f\n+X\n"},
        DiffCase{"InsertionInTheMiddle", "a\nb\nc\nd\ne\nf\ng\nh\n", "a\nb\nc\nd\nX\ne\nf\ng\nh\n",
                 "@@ -2,6 +2,7 @@\n b\n c\n d\n+X\n e\n f\n g\n"},
        DiffCase{"DeletionInTheMiddle", "a\nb\nc\nd\ne\nf\ng\nh\n", "a\nb\nc\ne\nf\ng\nh\n",
                 "@@ -1,7 +1,6 @@\n a\n b\n c\n-d\n e\n f\n g\n"},
        DiffCase{"InsertionAtTheStart", "a\nb\nc\nd\n", "X\na\nb\nc\nd\n",
                 "@@ -1,3 +1,4 @@\n+X\n a\n b\n c\n"},
        DiffCase{"AppendedAtTheEnd", "a\nb\nc\nd\n", "a\nb\nc\nd\nX\nY\n",
                 "@@ -2,3 +2,5 @@\n b\n c\n d\n+X\n+Y\n"},
        DiffCase{"DeletionsBeforeInsertionsInOneChange", "a\nb\nc\n", "a\nX\nY\nc\n",
                 "@@ -1,3 +1,4 @@\n a\n-b\n+X\n+Y\n c\n"},
        DiffCase{"OneLineRangesWithoutCount", "a\n", "b\n", "@@ -1 +1 @@\n-a\n+b\n"},
        // Six unchanged lines between two changes: both contexts meet, one hunk.
        DiffCase{"ChangesSixApartShareAHunk", "1\na\nb\nc\nd\ne\nf\n2\n",
                 "X\na\nb\nc\nd\ne\nf\nY\n",
                 "@@ -1,8 +1,8 @@\n-1\n+X\n a\n b\n c\n d\n e\n f\n-2\n+Y\n"},
        // Seven unchanged lines between them: two hunks.
        DiffCase{"ChangesSevenApartGetTwoHunks", "1\na\nb\nc\nd\ne\nf\ng\n2\n",
                 "X\na\nb\nc\nd\ne\nf\ng\nY\n",
                 "@@ -1,4 +1,4 @@\n-1\n+X\n a\n b\n c\n"
                 "@@ -6,4 +6,4 @@\n e\n f\n g\n-2\n+Y\n"},
        DiffCase{"RepeatedLinesMatchedOnce", "a\na\na\n", "a\na\n",
                 "@@ -1,3 +1,2 @@\n a\n a\n-a\n"},
        DiffCase{"LineEndsAreCompared", "a\r\nb\n", "a\nb\n", "@@ -1,2 +1,2 @@\n-a\r\n+a\n b\n"},
        DiffCase{"LastLineWithoutLineEnd", "a\nb", "a\nb\n",
                 "@@ -1,2 +1,2 @@\n a\n-b\n\\ No newline at end of file\n+b\n"},
        DiffCase{"NewLastLineWithoutLineEnd", "a\n", "a\nb",
                 "@@ -1 +1,2 @@\n a\n+b\n\\ No newline at end of file\n"}));

TEST(UnifiedDiffTest, NamesThePathTwiceThenTheHunks) {
  // The "\r" stays in the diff lines, while the path and hunk lines end in a plain "\n".
  EXPECT_EQ(UnifiedDiff("/s/p.kpr", "a\r\nb\r\n", "a\r\nc\r\n"),
            "--- /s/p.kpr\n+++ /s/p.kpr\n@@ -1,2 +1,2 @@\n a\r\n-b\r\n+c\r\n");
  // Equal texts give no path lines either.
  EXPECT_EQ(UnifiedDiff("/s/p.kpr", "same\r\n", "same\r\n"), "");
}

TEST(SplitDiffLinesTest, EachLineKeepsItsLineEnd) {
  using Lines = std::vector<std::string_view>;
  EXPECT_EQ(SplitDiffLines(""), Lines{});
  // A "\r" alone ends no line, an empty line is just its "\n", and the last line stays without
  // one.
  EXPECT_EQ(SplitDiffLines("a\r\nb\rc\n\nd"), (Lines{"a\r\n", "b\rc\n", "\n", "d"}));
}

}  // namespace
}  // namespace installer
