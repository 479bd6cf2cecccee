/*
 * Tests the console page by driving it as a program would and reading back rows, colours, cursor
 * and logs. Small pages are used where wrapping and scrolling matter, and scripted input is tried
 * with and without its echo.
 */
#include "support/memory_console.h"

#include <string>

#include "gtest/gtest.h"

namespace test_support {
namespace {

using platform::Color;

TEST(MemoryConsoleTest, APageWithACursor) {
  MemoryConsole console;
  console.WriteLine("Banner");
  console.MoveCursor(1, 4);
  console.Write("Copy-File: a");
  console.MoveCursor(1, 4);
  console.ClearToEndOfRow();
  console.Write("Compile: b");
  console.MoveCursor(5, 10);
  // The two blanks are cut from Row but still move the cursor: column 5 plus three characters
  // gives 8.
  console.Write("x  ");
  EXPECT_EQ(console.Row(1), "Banner");
  EXPECT_EQ(console.Row(4), "Compile: b");
  EXPECT_EQ(console.Row(10), "    x");
  EXPECT_EQ(console.Row(11), "");
  EXPECT_EQ(console.Row(0), "");
  EXPECT_EQ(console.cursor_column(), 8);
  EXPECT_EQ(console.cursor_row(), 10);
  EXPECT_EQ(console.Page(), "Banner\n\n\nCompile: b\n\n\n\n\n\n    x\n");
}

TEST(MemoryConsoleTest, ClearScreenBlanksAndHomes) {
  MemoryConsole console;
  console.MoveCursor(3, 3);
  console.Write("x");
  console.ClearScreen();
  EXPECT_EQ(console.Page(), "");
  EXPECT_EQ(console.cursor_column(), 1);
  EXPECT_EQ(console.cursor_row(), 1);
}

TEST(MemoryConsoleTest, WrapsAtTheEdgeAndScrollsAtTheBottom) {
  MemoryConsole console(3, 5);
  // Five characters fill row 1 and the sixth moves on to row 2.
  console.Write("abcdefg");
  EXPECT_EQ(console.Row(1), "abcde");
  EXPECT_EQ(console.Row(2), "fg");
  console.EndLine();
  // The text lands on row 3, the last one. Its line end scrolls the page, so "abcde" is lost, "fg"
  // moves to the top and the cursor stays on row 3.
  console.WriteLine("row3");
  EXPECT_EQ(console.Page(), "fg\nrow3\n");
  EXPECT_EQ(console.cursor_row(), 3);
}

TEST(MemoryConsoleTest, ColoursPerCharacter) {
  MemoryConsole console;
  console.SetColor(Color::kWhite);
  console.Write("a");
  console.SetColor(Color::kLightRed);
  console.Write("b");
  console.SetColor(Color::kDefault);
  EXPECT_EQ(console.ColorAt(1, 1), Color::kWhite);
  EXPECT_EQ(console.ColorAt(2, 1), Color::kLightRed);
  // Nothing was written in column 3, so its cell has the default colour whatever SetColor was
  // given.
  EXPECT_EQ(console.ColorAt(3, 1), Color::kDefault);
  EXPECT_EQ(console.color_changes(),
            (std::vector<Color>{Color::kWhite, Color::kLightRed, Color::kDefault}));
}

TEST(MemoryConsoleTest, ScriptedInputIsEchoedThenEndsWithEndOfInput) {
  MemoryConsole console;
  console.AddInput("/opt/qx");
  console.Write("Path: ");
  console.SetColor(Color::kLightBlue);
  std::string line;
  ASSERT_TRUE(console.ReadLine(&line));
  EXPECT_EQ(line, "/opt/qx");
  // A read at the end of input fails but is still counted, which makes two read calls below.
  EXPECT_FALSE(console.ReadLine(&line));
  EXPECT_EQ(console.Row(1), "Path: /opt/qx");
  // The prompt takes columns 1 to 6, so the echo starts at 7, in the colour set after the prompt
  // was written.
  EXPECT_EQ(console.ColorAt(7, 1), Color::kLightBlue);
  EXPECT_EQ(console.cursor_row(), 2);
  EXPECT_EQ(console.read_calls(), 2);
  EXPECT_EQ(console.pending_input(), 0u);
}

TEST(MemoryConsoleTest, TranscriptAndWrittenText) {
  MemoryConsole console;
  console.set_echo_input(false);
  console.AddInput("yes");
  console.ClearScreen();
  console.MoveCursor(1, 4);
  console.ClearToEndOfRow();
  console.SetColor(Color::kLightRed);
  console.WriteLine("text");
  console.CarriageReturn();
  std::string line;
  console.ReadLine(&line);
  console.ReadLine(&line);
  // The transcript keeps the order of all calls, including both reads, while the written text
  // below holds just the output.
  EXPECT_EQ(console.transcript(),
            "[clear][move 1,4][eol][color light red]text\n[cr][read yes][eof]");
  EXPECT_EQ(console.written(), "text\n");
  // The line end after "text" left the cursor on row 5, where an echo of "yes" would have shown.
  EXPECT_EQ(console.Row(5), "");
}

}  // namespace
}  // namespace test_support
