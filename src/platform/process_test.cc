/*
 * Checks both path queries against the standard library's view of the running test process.
 */
#include "platform/process.h"

#include <unistd.h>

#include <filesystem>

#include "gtest/gtest.h"

namespace platform {
namespace {

TEST(ProcessTest, ExecutablePathNamesThisTestProgram) {
  const std::string path = ExecutablePath();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path[0], '/');
  // Ties the test to its binary's name: built under another, it fails.
  EXPECT_EQ(std::filesystem::path(path).filename(), "platform_tests");
  EXPECT_TRUE(std::filesystem::is_regular_file(path));
}

TEST(ProcessTest, CurrentDirectory) {
  EXPECT_EQ(CurrentDirectory(), std::filesystem::current_path().string());
}

}  // namespace
}  // namespace platform
