/*
 * Checks the matcher, the listing order, the attribute mask and the hidden-name rule, mostly
 * through tables of inputs with their expected answers. The functions under test are pure, so the
 * rows do not depend on each other or on their order.
 */
#include "platform/path_match.h"

#include <algorithm>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/file_system.h"

namespace platform {
namespace {

struct MatchCase {
  const char* pattern;
  const char* name;
  bool matches;
};

TEST(WildcardMatchTest, Table) {
  // "*.*" admits "NAME" only as a special case, while "*." and "*.KPR" do insist on their dot.
  // "*a*b*" fails on "xxbxxaxx" because no "b" follows the "a".
  const MatchCase cases[] = {
      {"*.*", "NAME", true},
      {"*.*", "name.ext", true},
      {"*.*", ".", true},
      {"*.*", "..", true},
      {"*.*", ".hidden", true},
      {"*", "anything.at.all", true},
      {"*", "", true},
      {"*.KPR", "demo.kpr", true},
      {"*.KPR", "demo.kpr.bak", false},
      {"*.KPR", "KPR", false},
      {"?", "a", true},
      {"?", "", false},
      {"?", "ab", false},
      {"a?c", "ABC", true},
      {"a*c", "ac", true},
      {"a*c", "abbbc", true},
      {"a*c", "abbbd", false},
      {"*a*b*", "xxaxxbxx", true},
      {"*a*b*", "xxbxxaxx", false},
      {"ORVEL.INI", "orvel.ini", true},
      {"ORVEL.INI", "orvel.in", false},
      {"", "", true},
      {"", "a", false},
      {"*.", "name.", true},
      {"*.", "name", false},
      {"\xc4*", "\xc4x", true},
      {"\xc4*", "\xe4x", false},  // only ASCII letters fold
  };
  for (const MatchCase& c : cases) {
    // The message names the pair, since all rows share this one line.
    EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.matches) << c.pattern << " ~ " << c.name;
  }
}

TEST(NameOrderTest, CaseBlindWithTiesInByteOrder) {
  // The byte 0xe4 must come last, which holds only when bytes compare as unsigned.
  std::vector<std::string> names = {"b", "B", "a_", "A", "a", "[", "Z", "ab", ".x", "\xe4"};
  std::sort(names.begin(), names.end(),
            [](const std::string& x, const std::string& y) { return NameOrderLess(x, y); });
  // Letters compare as capitals, so "_" and "[" sort after every letter.
  EXPECT_EQ(names,
            (std::vector<std::string>{".x", "A", "a", "ab", "a_", "B", "b", "Z", "[", "\xe4"}));
}

struct MaskCase {
  unsigned attributes;
  unsigned mask;
  bool admitted;
};

TEST(MaskAdmitsTest, Table) {
  // By these rows kAnyFile lets hidden and system entries through but no directory, kVisibleEntry
  // a directory unless it is hidden, and kAnyEntry a hidden directory too.
  const MaskCase cases[] = {
      {0, 0, true},
      {kReadOnly, 0, true},
      {kArchive, 0, true},
      {kHidden, 0, false},
      {kHidden, kAnyFile, true},
      {kDirectory, kAnyFile, false},
      {kDirectory, kVisibleEntry, true},
      {kDirectory | kHidden, kVisibleEntry, false},
      {kDirectory | kHidden, kAnyEntry, true},
      {kSystem, kVisibleEntry, false},
      {kSystem | kReadOnly, kAnyFile, true},
  };
  for (const MaskCase& c : cases) {
    EXPECT_EQ(MaskAdmits(c.attributes, c.mask), c.admitted)
        << "attributes " << c.attributes << " mask " << c.mask;
  }
}

TEST(HiddenNameTest, LeadingDotButNotDotOrDotDot) {
  EXPECT_TRUE(IsHiddenName(".git"));
  // Only the exact names "." and ".." are exempt, so three dots count as hidden.
  EXPECT_TRUE(IsHiddenName("..."));
  EXPECT_FALSE(IsHiddenName("."));
  EXPECT_FALSE(IsHiddenName(".."));
  EXPECT_FALSE(IsHiddenName("a.b"));
  // An empty name has no first character to look at.
  EXPECT_FALSE(IsHiddenName(""));
}

}  // namespace
}  // namespace platform
