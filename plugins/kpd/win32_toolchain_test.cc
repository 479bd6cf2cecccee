/*
 * Checks the cache order, the test for completeness and the exact wording of each problem.
 * Toolchains are laid out in temporary folders as empty files, which is enough because the search
 * looks only at whether the files exist. Most cases pass the inputs directly; one goes through the
 * environment and the real location of the code.
 */
#include "kpd/win32_toolchain.h"

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace qxkpd {
namespace {

using test_support::TempDir;
using test_support::WriteFile;

// The rows cover null and "" as an unset variable, a set variable that pushes out both other
// caches, and an empty folder that leaves no entry behind.
TEST(Win32ToolchainTest, TheVariableAloneOtherwiseBesideTheLibraryThenTheBuildTree) {
  const struct {
    const char* variable;
    const char* library_dir;
    const char* built;
    std::vector<std::string> caches;
  } cases[] = {
      {nullptr,
       "/usr/lib/qxorvel",
       "/src/out/toolchain",
       {"/usr/lib/qxorvel/toolchain", "/src/out/toolchain"}},
      {"", "/usr/lib/qxorvel", "", {"/usr/lib/qxorvel/toolchain"}},
      {"/home/me/tc", "/usr/lib/qxorvel", "/src/out/toolchain", {"/home/me/tc"}},
      {nullptr, "", "/src/out/toolchain", {"/src/out/toolchain"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Win32ToolchainCaches(c.variable, c.library_dir, c.built), c.caches)
        << (c.variable ? c.variable : "(unset)");
  }
}

// The toolchain grows one file at a time, so each check differs from the one before by a single
// file. The last one asks for 3.2.4 in a cache holding only 3.2.2: the version is part of the
// path, and no near match is taken.
TEST(Win32ToolchainTest, OnlyACompleteToolchainOfTheVersionIsTaken) {
  TempDir cache;
  EXPECT_FALSE(Win32ToolchainIn(cache.path(), "3.2.2").has_value());
  WriteFile(cache.Sub("3.2.2/ppcross386"), "");
  EXPECT_FALSE(Win32ToolchainIn(cache.path(), "3.2.2").has_value());  // no runtime units
  WriteFile(cache.Sub("3.2.2/units/i386-win32/rtl/system.ppu"), "");
  std::optional<Win32Toolchain> found = Win32ToolchainIn(cache.path(), "3.2.2");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->compiler, cache.Sub("3.2.2/ppcross386"));
  EXPECT_EQ(found->rtl, cache.Sub("3.2.2/units/i386-win32/rtl"));
  EXPECT_FALSE(Win32ToolchainIn(cache.path(), "3.2.4").has_value());
}

TEST(Win32ToolchainTest, AMissingToolchainSaysHowToMakeIt) {
  TempDir cache;
  {
    // The environment is read on each call, so the same setting fails first and succeeds once the
    // files are written.
    test_support::ScopedEnv chosen("QXKPD_WIN32_TOOLCHAIN", cache.path());
    Win32ToolchainSearch search = FindWin32Toolchain("3.2.2");
    EXPECT_FALSE(search.found.has_value());
    EXPECT_EQ(search.problem, "the Win32 cross compiler for Free Pascal 3.2.2 is not in " +
                                  cache.Sub("3.2.2") + ": run scripts/win32_toolchain.sh " +
                                  cache.path());
    WriteFile(cache.Sub("3.2.2/ppcross386"), "");
    WriteFile(cache.Sub("3.2.2/units/i386-win32/rtl/system.ppu"), "");
    search = FindWin32Toolchain("3.2.2");
    ASSERT_TRUE(search.found.has_value());
    EXPECT_EQ(search.found->compiler, cache.Sub("3.2.2/ppcross386"));
  }
  // No fpc has this version: nowhere is a toolchain for it.
  test_support::ScopedEnv unset("QXKPD_WIN32_TOOLCHAIN", "");
  // The empty variable sends the search to the real folder of this code and the built cache. The
  // expected text also relies on no win32_toolchain.sh lying beside the test's own binary.
  EXPECT_EQ(FindWin32Toolchain("0.0.1").problem,
            "the Win32 cross compiler for Free Pascal 0.0.1 is not built: run make toolchain");
}

TEST(Win32ToolchainTest, AnInstallationNamesItsOwnScript) {
  TempDir library;
  EXPECT_EQ(SearchWin32Toolchain("3.2.4", nullptr, library.path(), "").problem,
            "the Win32 cross compiler for Free Pascal 3.2.4 is not built: run make toolchain");
  // The script's contents do not matter: its presence as a regular file changes the advice.
  WriteFile(library.Sub("win32_toolchain.sh"), "#!/bin/sh\n");
  EXPECT_EQ(SearchWin32Toolchain("3.2.4", nullptr, library.path(), "").problem,
            "the Win32 cross compiler for Free Pascal 3.2.4 is not built: run " +
                library.Sub("win32_toolchain.sh") + " FOLDER and set QXKPD_WIN32_TOOLCHAIN=FOLDER");
  // The toolchain beside the library comes before the build tree's.
  TempDir built;
  // Both caches get a complete toolchain, so order alone decides. The library's cache is its
  // toolchain subfolder, while the built path is itself the cache.
  for (const std::string& dir : {library.Sub("toolchain/3.2.4"), built.Sub("3.2.4")}) {
    WriteFile(dir + "/ppcross386", "");
    WriteFile(dir + "/units/i386-win32/rtl/system.ppu", "");
  }
  Win32ToolchainSearch search = SearchWin32Toolchain("3.2.4", "", library.path(), built.path());
  ASSERT_TRUE(search.found.has_value());
  EXPECT_EQ(search.found->compiler, library.Sub("toolchain/3.2.4/ppcross386"));
}

}  // namespace
}  // namespace qxkpd
