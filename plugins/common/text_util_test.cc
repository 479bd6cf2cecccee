/*
 * Checks the text helpers on plain values, chiefly at their edges: empty items, missing folders
 * and bytes outside ASCII.
 */
#include "common/text_util.h"

#include <gtest/gtest.h>

namespace kpplugin {
namespace {

using List = std::vector<std::string>;

TEST(TextUtilTest, SplitsListsAndDropsEmptyItems) {
  EXPECT_EQ(SplitList("/a/;/b/;;/c/;"), (List{"/a/", "/b/", "/c/"}));
  EXPECT_EQ(SplitList(""), List{});
  EXPECT_EQ(SplitList("/bin:/usr/bin", ':'), (List{"/bin", "/usr/bin"}));
}

TEST(TextUtilTest, PathParts) {
  EXPECT_EQ(BaseName("/x/Curs_OS2.RC"), "Curs_OS2.RC");
  EXPECT_EQ(DirName("/x/Curs_OS2.RC"), "/x/");
  EXPECT_EQ(DirName("Curs_OS2.RC"), "");
  EXPECT_EQ(Stem("/x/Curs_OS2.RC"), "Curs_OS2");
  // The dot in the folder name must not count as the start of an extension.
  EXPECT_EQ(Stem("/x.y/.hidden"), ".hidden");
  EXPECT_EQ(JoinPath("/x/", "a"), "/x/a");
  EXPECT_EQ(JoinPath("/x", "a"), "/x/a");
  EXPECT_EQ(JoinPath("", "a"), "a");
}

TEST(TextUtilTest, CaseBlindComparisonIsAsciiOnly) {
  EXPECT_TRUE(EqualsIgnoreCase("QXOrvD.DLL", "qxorvd.dll"));
  // These bytes are a capital and small letter in Latin-1, yet must stay different.
  EXPECT_FALSE(EqualsIgnoreCase("\xc4", "\xe4"));
  EXPECT_TRUE(EndsWithIgnoreCase("A.PAS", ".pas"));
  // The text is shorter than the suffix.
  EXPECT_FALSE(EndsWithIgnoreCase("pas", ".pas"));
  EXPECT_EQ(ToUpperAscii("-win32"), "-WIN32");
}

}  // namespace
}  // namespace kpplugin
