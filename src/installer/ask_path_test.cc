/*
 * Checks the path question and its shown counterpart on a console held in memory, by the
 * transcript of calls and by the text, colours and cursor left on the page.
 */
#include "installer/ask_path.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/memory_console.h"

namespace installer {
namespace {

TEST(AskPathTest, TakesTheAnswerExactlyAsTyped) {
  // Blanks, letter case, backslashes, an empty line and more characters than the page has columns
  // must all come back unaltered.
  const std::string long_answer = "/" + std::string(400, 'd') + "/x";
  for (const std::string& answer :
       {std::string("  /Some Dir/With Blanks/  "), std::string("/MiXeD/"), std::string(),
        std::string("C:\\QXOrvel"), long_answer}) {
    test_support::MemoryConsole console(25, 200);
    console.AddInput(answer);
    EXPECT_EQ(AskPath(console, "Where? "), std::optional<std::string>(answer));
  }
}

TEST(AskPathTest, PromptInWhiteAnswerInLightBlue) {
  test_support::MemoryConsole console(25, 200);
  console.AddInput("/inst");
  AskPath(console, "Where? ");
  EXPECT_EQ(console.transcript(),
            "[color white]Where? [color light blue][read /inst][color white]");
  EXPECT_EQ(console.ColorAt(1, 1), platform::Color::kWhite);
  // "Where? " takes columns 1 to 7, so the answer begins in column 8.
  EXPECT_EQ(console.ColorAt(8, 1), platform::Color::kLightBlue);
}

// End of input gives nullopt, unlike an empty line, which is an answer.
TEST(AskPathTest, EndOfInputIsNoAnswer) {
  test_support::MemoryConsole console(25, 200);
  EXPECT_EQ(AskPath(console, "Where? "), std::nullopt);
  EXPECT_EQ(console.transcript(), "[color white]Where? [color light blue][eof][color white]");
}

TEST(ShowPathAnswerTest, ShowsTheAnswerAsATypedOneAppears) {
  test_support::MemoryConsole typed(25, 200);
  typed.AddInput("/inst");
  AskPath(typed, "Where? ");
  test_support::MemoryConsole shown(25, 200);
  ShowPathAnswer(shown, "Where? ", "/inst");
  EXPECT_EQ(shown.transcript(), "[color white]Where? [color light blue]/inst\n[color white]");
  // The transcripts differ, as one console reads and the other writes, so the visible results are
  // compared.
  EXPECT_EQ(shown.Page(), typed.Page());
  // Seven columns of prompt and five of "/inst" make 12.
  for (int column = 1; column <= 12; ++column) {
    EXPECT_EQ(shown.ColorAt(column, 1), typed.ColorAt(column, 1)) << column;
  }
  EXPECT_EQ(shown.cursor_row(), typed.cursor_row());
  EXPECT_EQ(shown.cursor_column(), typed.cursor_column());
  EXPECT_EQ(shown.read_calls(), 0);
}

}  // namespace
}  // namespace installer
