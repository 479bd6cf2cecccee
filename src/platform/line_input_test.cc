/*
 * Feeds ReadInputLine from string streams to pin down which characters it strips and what a failed
 * read leaves behind.
 */
#include "platform/line_input.h"

#include <sstream>
#include <string>

#include "gtest/gtest.h"

namespace platform {
namespace {

TEST(ReadInputLineTest, StripsTheLineEndOnly) {
  // Holds four lines: one with outer spaces, an empty one, one with inner carriage returns and one
  // without a line end.
  std::istringstream in(" a b \r\n\r\nx\ry\r\r\nlast");
  std::string line;
  ASSERT_TRUE(ReadInputLine(in, &line));
  EXPECT_EQ(line, " a b ");
  ASSERT_TRUE(ReadInputLine(in, &line));
  EXPECT_EQ(line, "");
  ASSERT_TRUE(ReadInputLine(in, &line));
  EXPECT_EQ(line, "x\ry\r");  // one "\r" before the "\n" goes, no more
  ASSERT_TRUE(ReadInputLine(in, &line));
  EXPECT_EQ(line, "last");
  EXPECT_FALSE(ReadInputLine(in, &line));
  EXPECT_EQ(line, "last");
}

TEST(ReadInputLineTest, EmptyInputIsEndOfInput) {
  std::istringstream in("");
  std::string line = "kept";
  EXPECT_FALSE(ReadInputLine(in, &line));
  EXPECT_EQ(line, "kept");
}

}  // namespace
}  // namespace platform
