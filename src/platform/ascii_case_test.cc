/*
 * Checks the byte mappings, the string folding and the two comparisons with tables that dwell on
 * bytes next to the letter ranges and above 127.
 */
#include "platform/ascii_case.h"

#include "gtest/gtest.h"

namespace platform {
namespace {

TEST(AsciiCaseTest, OnlyTheLettersChange) {
  struct Case {
    char c;
    char lower;
    char upper;
  };
  // The neighbours of both letter ranges differ from a letter by 32 or by one.
  const Case cases[] = {
      {'@', '@', '@'},    {'A', 'a', 'A'},          {'M', 'm', 'M'},          {'Z', 'z', 'Z'},
      {'[', '[', '['},    {'`', '`', '`'},          {'a', 'a', 'A'},          {'m', 'm', 'M'},
      {'z', 'z', 'Z'},    {'{', '{', '{'},          {'_', '_', '_'},          {'0', '0', '0'},
      {'\0', '\0', '\0'}, {'\xc4', '\xc4', '\xc4'}, {'\xe4', '\xe4', '\xe4'},
  };
  for (const Case& c : cases) {
    // Goes through unsigned char so that \xc4 is traced as 196 and not as a negative number where
    // char is signed.
    SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(c.c)));
    EXPECT_EQ(AsciiLower(c.c), c.lower);
    EXPECT_EQ(AsciiUpper(c.c), c.upper);
  }
}

TEST(AsciiCaseTest, UpperAsciiChangesOnlyAToZ) {
  EXPECT_EQ(UpperAscii("qxrcd10.dll"), "QXRCD10.DLL");
  EXPECT_EQ(UpperAscii("Mixed_Case [x] {y} `@"), "MIXED_CASE [X] {Y} `@");
  // The letter r is no hex digit, so the escape ends at e4 and the text has five bytes, of which
  // the first stays.
  EXPECT_EQ(UpperAscii("\xe4rger"), "\xe4RGER");
  EXPECT_EQ(UpperAscii(""), "");
}

TEST(AsciiCaseTest, CompareIgnoresAsciiCaseOnly) {
  struct Case {
    const char* a;
    const char* b;
    int order;  // of CompareIgnoringAsciiCase(a, b)
  };
  const Case cases[] = {
      {"Orvel.INI", "ORVEL.ini", 0},
      {"ABC", "abc", 0},
      {"", "", 0},
      {"abc", "ABD", -1},
      {"a_", "AZ", 1},  // letters compare as capitals
      {"abcd", "ABC", 1},
      {"orvel", "orvel ", -1},
      {"\xc4", "\xe4", -1},  // no case above 127
      {"[", "{", -1},        // 32 apart, but no letters
      {"@", "`", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(CompareIgnoringAsciiCase(c.a, c.b), c.order);
    // Swapping the arguments must flip the sign, so each row also tests the reverse order.
    EXPECT_EQ(CompareIgnoringAsciiCase(c.b, c.a), -c.order);
    // Equality must agree with order 0, though the one function folds to small letters and the
    // other to capitals.
    EXPECT_EQ(EqualIgnoringAsciiCase(c.a, c.b), c.order == 0);
  }
}

}  // namespace
}  // namespace platform
