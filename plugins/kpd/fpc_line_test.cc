/*
 * Checks ParseFpcLine one line at a time, with no compiler run. A table pairs each line with the
 * five fields it must give, and one loop walks the table. Three smaller tests cover what the table
 * has no place for: the line end, the lines_compiled flag and a number too large for a location.
 * The rows do not depend on each other, so a new one can go anywhere.
 */
#include "kpd/fpc_line.h"

#include <gtest/gtest.h>

namespace qxkpd {
namespace {

// A row states the whole expected result: a missing file is "" and a missing row or column is 0,
// so a parser that makes up a location fails too.
struct Case {
  const char* line;
  int32_t kind;
  const char* file;
  // Compared with FpcMessage::line, which for "19 lines compiled, 0.1 sec" holds the count 19 and
  // not a place in a source.
  int32_t row;
  int32_t column;
  // For kinds 3 to 5 this is what follows the severity word; for kinds 1 and 2 it is the line
  // unchanged, location included.
  const char* text;
};

// Every line below was printed by fpc 3.2.2 (-vewnhib) on small sources.
const Case kCases[] = {
    {"/tmp/fx/W.pas(3,1) Warning: Function result variable does not seem to be initialized", 3,
     "/tmp/fx/W.pas", 3, 1, "Function result variable does not seem to be initialized"},
    {"/tmp/fx/W.pas(7,15) Warning: Variable \"s\" does not seem to be initialized", 3,
     "/tmp/fx/W.pas", 7, 15, "Variable \"s\" does not seem to be initialized"},
    {"/tmp/fx/Bad.pas(9,3) Error: Identifier not found \"Frobnicate\"", 4, "/tmp/fx/Bad.pas", 9, 3,
     "Identifier not found \"Frobnicate\""},
    {"/tmp/fx/Syn.pas(4,3) Fatal: Syntax error, \";\" expected but \"identifier WRITELN\" found", 5,
     "/tmp/fx/Syn.pas", 4, 3, "Syntax error, \";\" expected but \"identifier WRITELN\" found"},
    // A directory name with parentheses of its own.
    {"/tmp/fx/d(1)/UsesMissing.pas(2,6) Fatal: Can't find unit NoSuchUnit used by UsesMissing", 5,
     "/tmp/fx/d(1)/UsesMissing.pas", 2, 6, "Can't find unit NoSuchUnit used by UsesMissing"},
    {"/tmp/fx/d(1)/Res.pas(3,16) Error: Error in type definition", 4, "/tmp/fx/d(1)/Res.pas", 3, 16,
     "Error in type definition"},
    {"Fatal: Cannot open file \"nonexist.pas\"", 5, "", 0, 0, "Cannot open file \"nonexist.pas\""},
    {"Error: Illegal parameter: -WG", 4, "", 0, 0, "Illegal parameter: -WG"},
    // Notes and hints are information and keep their whole line.
    {"/tmp/fx/Helper.pas(6,5) Note: Local variable \"x\" not used", 2, "/tmp/fx/Helper.pas", 6, 5,
     "/tmp/fx/Helper.pas(6,5) Note: Local variable \"x\" not used"},
    {"Hint: Start of reading config file /etc/fpc.cfg", 2, "", 0, 0,
     "Hint: Start of reading config file /etc/fpc.cfg"},
    // Summaries of errors already reported are information, not new errors.
    {"Bad.pas(12) Fatal: There were 1 errors compiling module, stopping", 2, "Bad.pas", 12, 0,
     "Bad.pas(12) Fatal: There were 1 errors compiling module, stopping"},
    {"Fatal: Compilation aborted", 2, "", 0, 0, "Fatal: Compilation aborted"},
    {"Error: /usr/bin/ppcx64 returned an error exitcode", 2, "", 0, 0,
     "Error: /usr/bin/ppcx64 returned an error exitcode"},
    // Progress.
    {"Compiling /tmp/fx/d(1)/UsesMissing.pas", 1, "/tmp/fx/d(1)/UsesMissing.pas", 0, 0,
     "Compiling /tmp/fx/d(1)/UsesMissing.pas"},
    {"Compiling Bad.pas", 1, "Bad.pas", 0, 0, "Compiling Bad.pas"},
    {"19 lines compiled, 0.1 sec", 1, "", 19, 0, "19 lines compiled, 0.1 sec"},
    // Plain information.
    {"Compiling resource /tmp/fx/o/Res.or", 2, "", 0, 0, "Compiling resource /tmp/fx/o/Res.or"},
    {"Linking /tmp/fx/t/libOk.so", 2, "", 0, 0, "Linking /tmp/fx/t/libOk.so"},
    {"Free Pascal Compiler version 3.2.2+dfsg-20 [2023/03/30] for x86_64", 2, "", 0, 0,
     "Free Pascal Compiler version 3.2.2+dfsg-20 [2023/03/30] for x86_64"},
    {"Target OS: Linux for x86-64", 2, "", 0, 0, "Target OS: Linux for x86-64"},
    {"2 warning(s) issued", 2, "", 0, 0, "2 warning(s) issued"},
    {"/usr/bin/ld: cannot find -lfoo", 2, "", 0, 0, "/usr/bin/ld: cannot find -lfoo"},
    {"", 2, "", 0, 0, ""},
};

TEST(FpcLineTest, MapsRealFpcLines) {
  for (const Case& c : kCases) {
    // The rows share the checks below, so the traced input is what tells which one failed.
    SCOPED_TRACE(c.line);
    FpcMessage msg = ParseFpcLine(c.line);
    EXPECT_EQ(msg.kind, c.kind);
    EXPECT_EQ(msg.file, c.file);
    EXPECT_EQ(msg.line, c.row);
    EXPECT_EQ(msg.column, c.column);
    EXPECT_EQ(msg.text, c.text);
  }
}

// Both the CR and the LF have to go: with either left in, the text would not equal "bad".
TEST(FpcLineTest, DropsTheLineEnd) {
  FpcMessage msg = ParseFpcLine("X.pas(1,2) Error: bad\r\n");
  EXPECT_EQ(msg.kind, 4);
  EXPECT_EQ(msg.text, "bad");
}

// Both inputs have kind 1 in the table above, so the kind cannot tell the closing summary from a
// "Compiling" line; the flag must.
TEST(FpcLineTest, OnlyTheSummaryLineCountsLines) {
  EXPECT_TRUE(ParseFpcLine("8 lines compiled, 0.0 sec").lines_compiled);
  EXPECT_FALSE(ParseFpcLine("Compiling A.pas").lines_compiled);
}

// 99999999999 is above 2147483647, the most an int32_t holds. The parentheses then give no
// location, and the line is not taken for an error either: it stays information although "Error: "
// stands in it.
TEST(FpcLineTest, AnOverlongNumberIsNoLocation) {
  FpcMessage msg = ParseFpcLine("X.pas(99999999999,1) Error: bad");
  EXPECT_EQ(msg.kind, 2);
  EXPECT_EQ(msg.line, 0);
}

}  // namespace
}  // namespace qxkpd
