/*
 * Runs the console over string streams and compares the exact bytes written. Where the
 * destructor's output matters, the console lives in an inner block, so that a colour restore is
 * already in the stream when it is compared. The reading test covers line ends and the end of
 * input.
 */
#include "platform/terminal_console.h"

#include <sstream>
#include <string>

#include "gtest/gtest.h"

namespace platform {
namespace {

TEST(TerminalConsoleTest, WritesAnsiSequences) {
  std::ostringstream out;
  std::istringstream in;
  {
    TerminalConsole console(out, in, /*use_color=*/true);
    console.ClearScreen();
    console.MoveCursor(1, 4);
    console.ClearToEndOfRow();
    console.Write("Copy-File: a");
    console.EndLine();
    console.CarriageReturn();
    console.MoveCursor(12, 10);
  }
  // Row precedes column, so MoveCursor(1, 4) appears as 4;1. No colour was set, hence no restore
  // at the end.
  EXPECT_EQ(out.str(), "\x1b[H\x1b[2J\x1b[4;1H\x1b[KCopy-File: a\n\r\x1b[10;12H");
}

TEST(TerminalConsoleTest, ColoursAndTheirRestoreAtTheEnd) {
  std::ostringstream out;
  std::istringstream in;
  {
    TerminalConsole console(out, in, /*use_color=*/true);
    console.SetColor(Color::kWhite);
    console.Write("a");
    console.SetColor(Color::kWhite);  // no change, nothing written
    console.SetColor(Color::kLightBlue);
    console.SetColor(Color::kLightRed);
  }
  // The second kWhite leaves no trace, and the last sequence comes from the destructor.
  EXPECT_EQ(out.str(), "\x1b[97ma\x1b[94m\x1b[91m\x1b[39m");
}

TEST(TerminalConsoleTest, NoRestoreWhenTheColourIsBackToDefault) {
  std::ostringstream out;
  std::istringstream in;
  {
    TerminalConsole console(out, in, /*use_color=*/true);
    console.SetColor(Color::kLightRed);
    console.SetColor(Color::kDefault);
  }
  // The one ESC[39m comes from SetColor; the destructor finds the default colour and adds none.
  EXPECT_EQ(out.str(), "\x1b[91m\x1b[39m");
}

TEST(TerminalConsoleTest, WithoutColourNoColourSequences) {
  std::ostringstream out;
  std::istringstream in;
  {
    TerminalConsole console(out, in, /*use_color=*/false);
    console.SetColor(Color::kWhite);
    console.Write("text");
    console.MoveCursor(2, 3);
  }
  EXPECT_EQ(out.str(), "text\x1b[3;2H");
}

TEST(TerminalConsoleTest, ReadsLinesWithoutTheirEnds) {
  std::ostringstream out;
  std::istringstream in("first\r\n\nlast without end");
  TerminalConsole console(out, in, /*use_color=*/false);
  std::string line = "unchanged";
  ASSERT_TRUE(console.ReadLine(&line));
  EXPECT_EQ(line, "first");
  ASSERT_TRUE(console.ReadLine(&line));
  EXPECT_EQ(line, "");
  ASSERT_TRUE(console.ReadLine(&line));
  EXPECT_EQ(line, "last without end");
  // The unterminated last line still counted as a line; only now is the end of input reported.
  EXPECT_FALSE(console.ReadLine(&line));
  EXPECT_FALSE(console.ReadLine(&line));
  EXPECT_EQ(out.str(), "");
}

}  // namespace
}  // namespace platform
