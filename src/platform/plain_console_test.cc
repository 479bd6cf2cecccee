/*
 * Drives PlainConsole over string streams and compares the complete captured output, so a surplus
 * newline or blank fails as surely as a missing one. One table covers output and cursor moves; a
 * separate test covers reading a line.
 */
#include "platform/plain_console.h"

#include <functional>
#include <sstream>
#include <string>

#include "gtest/gtest.h"

namespace platform {
namespace {

struct PlainCase {
  const char* what;
  // Takes the base class, so the calls go through the virtual interface that programs use.
  std::function<void(Console&)> calls;
  const char* output;
};

TEST(PlainConsoleTest, LineRules) {
  const PlainCase cases[] = {
      {"text in program order",
       [](Console& c) {
         c.Write("a");
         c.Write("b");
         c.EndLine();
       },
       "ab\n"},
      {"another row starts a new line",
       [](Console& c) {
         c.Write("banner");
         // Moving from row 1 to row 4 gives one newline, not three: the log keeps the order of
         // texts, not their distance.
         c.MoveCursor(1, 4);
         c.Write("status");
       },
       "banner\nstatus"},
      {"another row after an ended line adds nothing",
       [](Console& c) {
         c.WriteLine("one");
         c.MoveCursor(1, 6);
         c.WriteLine("two");
       },
       "one\ntwo\n"},
      {"the overwritten status row becomes lines one after the other",
       [](Console& c) {
         for (const char* file : {"a.pas", "b.pas"}) {
           // On the second pass EndLine has left the cursor at row 5, column 1, so going back to
           // row 4 changes the row without writing anything.
           c.MoveCursor(1, 4);
           c.ClearToEndOfRow();
           c.Write("Compile: ");
           c.Write(file);
           c.EndLine();
         }
       },
       "Compile: a.pas\nCompile: b.pas\n"},
      {"column 1 of the same row at column 1 writes nothing",
       [](Console& c) {
         c.MoveCursor(1, 1);
         c.MoveCursor(1, 1);
         c.Write("x");
       },
       "x"},
      {"carriage return over text starts a new line",
       [](Console& c) {
         c.Write("50%");
         c.CarriageReturn();
         c.Write("100%");
         c.CarriageReturn();
         // The second return already broke the line and set the column to 1, so this one adds no
         // empty line.
         c.CarriageReturn();
       },
       "50%\n100%\n"},
      {"clear screen starts a new line",
       [](Console& c) {
         c.ClearScreen();
         c.Write("x");
         c.ClearScreen();
         c.Write("y");
       },
       "x\ny"},
      {"a column back on the same row starts a new line",
       [](Console& c) {
         c.Write("abc");
         // "abc" leaves the cursor at column 4. Column 2 lies before that, so a new line starts,
         // and "z" lands at its left edge rather than under the "b".
         c.MoveCursor(2, 1);
         c.Write("z");
       },
       "abc\nz"},
      {"a column further on the same row is reached with blanks",
       [](Console& c) {
         c.Write("ab");
         c.MoveCursor(6, 1);
         c.Write("z");
       },
       "ab   z"},
      {"colours and clearing write nothing",
       [](Console& c) {
         c.SetColor(Color::kLightRed);
         c.ClearToEndOfRow();
         c.Write("x");
         c.SetColor(Color::kDefault);
       },
       "x"},
  };
  for (const PlainCase& c : cases) {
    std::ostringstream out;
    std::istringstream in;
    // A new console for each row starts at row 1, column 1, which the expected outputs rely on.
    PlainConsole console(out, in);
    c.calls(console);
    EXPECT_EQ(out.str(), c.output) << c.what;
  }
}

TEST(PlainConsoleTest, AReadLineEndsThePromptLine) {
  std::ostringstream out;
  std::istringstream in("C:/QXOrvel\r\n");
  PlainConsole console(out, in);
  console.Write("Directory: ");
  std::string line;
  ASSERT_TRUE(console.ReadLine(&line));
  EXPECT_EQ(line, "C:/QXOrvel");
  console.Write("next");
  console.Write("? ");
  // The input held a single line, so this read meets its end. A failed read must not end the
  // output line; otherwise the EndLine below would add an empty one.
  EXPECT_FALSE(console.ReadLine(&line));
  console.EndLine();
  EXPECT_EQ(out.str(), "Directory: \nnext? \n");
}

}  // namespace
}  // namespace platform
