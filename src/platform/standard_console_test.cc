/*
 * Checks the terminal decision with plain values, and that the factory yields a console.
 */
#include "platform/standard_console.h"

#include "gtest/gtest.h"

namespace platform {
namespace {

TEST(StandardConsoleTest, SmartOnlyOnATerminalThatIsNotDumb) {
  EXPECT_TRUE(IsSmartTerminal(true, "xterm-256color"));
  EXPECT_TRUE(IsSmartTerminal(true, nullptr));
  // An empty TERM is smart, as only the exact word dumb is refused.
  EXPECT_TRUE(IsSmartTerminal(true, ""));
  EXPECT_FALSE(IsSmartTerminal(true, "dumb"));
  EXPECT_FALSE(IsSmartTerminal(false, "xterm"));
  EXPECT_FALSE(IsSmartTerminal(false, nullptr));
}

TEST(StandardConsoleTest, MakesAConsole) { EXPECT_NE(MakeStandardConsole(), nullptr); }

}  // namespace
}  // namespace platform
