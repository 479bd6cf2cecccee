/*
 * Checks what the process reports about itself and how it finds folders and programs. The working
 * directory is compared with the standard library's answer, the state folder is worked out from a
 * table of environment settings, and the program search runs over a small tree of its own.
 */
#include "platform/process.h"

#include <unistd.h>

#include <filesystem>

#include "gtest/gtest.h"
#include "support/files.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace platform {
namespace {

TEST(ProcessTest, ExecutablePathNamesThisTestProgram) {
  const std::string path = ExecutablePath();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path[0], '/');
  // Ties the test to the name of its program: it fails if the test program is built or run under
  // another name.
  EXPECT_EQ(std::filesystem::path(path).filename(), "platform_tests");
  EXPECT_TRUE(std::filesystem::is_regular_file(path));
}

TEST(ProcessTest, CurrentDirectory) {
  EXPECT_EQ(CurrentDirectory(), std::filesystem::current_path().string());
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

TEST(ProcessTest, StateHomeFromXdgStateHomeOrHome) {
  const struct {
    const char* xdg;  // nullptr: not set
    const char* home;
    const char* expected;
  } cases[] = {
      {"/x/state", "/home/u", "/x/state/"},
      {"/x/state/", "/home/u", "/x/state/"},
      {"", "/home/u", "/home/u/.local/state/"},
      {"relative/state", "/home/u/", "/home/u/.local/state/"},  // only an absolute path counts
      {nullptr, "/home/u", "/home/u/.local/state/"},
      {nullptr, "", ""},
      {nullptr, "home", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.xdg ? c.xdg : "(unset)") + " " + c.home);
    test_support::ScopedEnv home("HOME", c.home);
    test_support::ScopedEnv xdg("XDG_STATE_HOME", c.xdg ? c.xdg : "");
    // An unset variable is a case apart from an empty one. The line above has just set it to the
    // empty text, so it must be removed after that.
    if (c.xdg == nullptr) unsetenv("XDG_STATE_HOME");
    EXPECT_EQ(StateHomeDirectory(), c.expected);
  }
}

TEST(ProcessTest, FindExecutableAsTheShellDoes) {
  const test_support::TempDir dir;
  const std::string tool = dir.Sub("bin/tool");
  test_support::WriteFileWithMode(tool, "#!/bin/sh\n", 0755);
  test_support::WriteFileWithMode(dir.Sub("plain/tool"), "text\n", 0644);
  test_support::MakeDirs(dir.Sub("folder/tool"));
  // A file without execute permission and a folder, both called tool, come before the real one, so
  // the search must pass over both to reach bin.
  const std::string path = dir.Sub("plain") + ":" + dir.Sub("folder") + ":" + dir.Sub("bin");
  EXPECT_EQ(FindExecutable("tool", path), tool);
  EXPECT_EQ(FindExecutable("tool", dir.Sub("plain")), "");
  EXPECT_EQ(FindExecutable(tool, ""), tool);  // a path is taken as it is
  EXPECT_EQ(FindExecutable(dir.Sub("plain/tool"), path), "");
  EXPECT_EQ(FindExecutable("", path), "");
}

}  // namespace
}  // namespace platform
