#include "installer/ini_name.h"

#include <gtest/gtest.h>

namespace installer {
namespace {

struct NameCase {
  const char* a;
  const char* b;
  bool same;
};

const NameCase kNameCases[] = {
    {"LastEditDir", "lastEditDir", true},
    {"LASTEDITDIR", "lasteditdir", true},
    {"Directories OS/2", "DIRECTORIES os/2", true},
    {"", "", true},
    {"Key", "Key ", false},  // lengths differ
    {"Key", "Kez", false},
    {"\xC4rger", "\xE4rger", false},  // letters above 127 keep their case
    {"\xC4", "\xC4", true},
    {"[", "{", false},  // 0x5B and 0x7B differ by 32 but are no letters
    {"@", "`", false},
};

TEST(SameIniNameTest, IgnoresTheCaseOfAsciiLettersOnly) {
  for (const NameCase& c : kNameCases) {
    EXPECT_EQ(SameIniName(c.a, c.b), c.same) << '"' << c.a << "\" vs \"" << c.b << '"';
  }
}

TEST(IniNameHashTest, SameNamesHashAlike) {
  for (const NameCase& c : kNameCases) {
    if (!c.same) continue;
    EXPECT_EQ(IniNameHash(c.a), IniNameHash(c.b)) << '"' << c.a << '"';
  }
}

}  // namespace
}  // namespace installer
