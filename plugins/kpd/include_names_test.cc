/*
 * Checks IncludesWithFolder against a table of short Pascal texts, among them both comment forms,
 * a backslash path, switches such as {$I+} and a directive cut off before its closing brace.
 */
#include "kpd/include_names.h"

#include <gtest/gtest.h>

namespace qxkpd {
namespace {

TEST(IncludeNamesTest, TellsDirectivesThatNameAFileWithAFolder) {
  const struct {
    const char* text;
    bool with_folder;
  } cases[] = {
      {"{$I head.inc}", false},
      {"{$I inc/head.inc}", true},
      {"{$i /abs/x.inc}", true},
      {"{$INCLUDE 'C:\\\\x.inc'}", true},
      {"(*$I sub/a.inc*)", true},
      {"{$I+}{$I-}{$IFDEF A/B}{$IF X}", false},
      {"{$I %HOME%}", false},
      {"{$R a/b.res}", true},
      {"{$L x/y.o}", true},
      {"{$R *.res}{$R+}{$L-}", false},
      {"{$IFDEF NEVER}{$I never/there.inc}{$ENDIF}", true},  // conditions are not followed
      {"{$I unfinished/", true},
  };
  // EXPECT_EQ does not stop the loop, so one run reports each failing case with its text.
  for (const auto& c : cases) EXPECT_EQ(IncludesWithFolder(c.text), c.with_folder) << c.text;
}

}  // namespace
}  // namespace qxkpd
