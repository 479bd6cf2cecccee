/*
 * Checks that PascalHeadingKind finds the heading word behind blanks, comments and a byte order
 * mark, and falls back to "program".
 */
#include "build/tree_check.h"

#include <gtest/gtest.h>

namespace build {
namespace {

TEST(PascalHeadingKindTest, ReadsTheFirstWordAfterCommentsAndDirectives) {
  const struct {
    const char* text;
    const char* kind;
  } cases[] = {
      {"library QXKPD10;", "library"},
      {"LIBRARY x;", "library"},
      {"{$mode objfpc}\n(* about *)\n// more\n  Library X;", "library"},
      {"\xEF\xBB\xBFprogram P;", "program"},
      {"unit KpInet;\ninterface", "unit"},
      {"uses KpShare;\nbegin end.", "program"},  // a program without its heading
      {"", "program"},
      {"{ unclosed comment library", "program"},
      {"libraryx;", "program"},  // another word
  };
  // The kind is compared as text; the source itself labels a failure, so the row with the empty
  // text prints no label.
  for (const auto& c : cases) EXPECT_EQ(PascalHeadingKind(c.text), c.kind) << c.text;
}

}  // namespace
}  // namespace build
