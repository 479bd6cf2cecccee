/*
 * Checks the target line parser and the candidate folders on plain strings, then runs
 * FindBaseUnits on shell scripts that act as fpc in a temporary directory. The fixture's driver
 * logs its runs, so a test can tell a cached result from a new query. The compiler and unit files
 * are dummies: their existence and place matter, not their content.
 */
#include "kpd/fpc_installation.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "common/files.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace qxkpd {
namespace {

using test_support::TempDir;
using test_support::WriteFile;
using test_support::WriteFileWithMode;

TEST(FpcInstallationTest, ReadsTheTargetLine) {
  std::optional<FpcTarget> target = ParseFpcTarget("3.2.2 x86_64 linux\r");
  ASSERT_TRUE(target.has_value());
  EXPECT_EQ(target->version, "3.2.2");
  EXPECT_EQ(target->cpu, "x86_64");
  EXPECT_EQ(target->os, "linux");
  for (const char* other :
       {"", "started", "3.2.2 x86_64", "Error: x86_64 linux", "3.2.2 x86_64 linux extra"}) {
    EXPECT_FALSE(ParseFpcTarget(other).has_value()) << other;
  }
}

TEST(FpcInstallationTest, LooksForTheRtlBelowTheCompilerBinary) {
  const FpcTarget target{"3.2.2", "aarch64", "linux"};
  // In the third path, ".." leads from /usr/lib/fpc/3.2.2 to /usr/lib/fpc, and lib/fpc/3.2.2 is
  // then appended to that.
  EXPECT_EQ(BaseUnitDirCandidates("/usr/lib/fpc/3.2.2/ppca64", target),
            (std::vector<std::string>{"/usr/lib/fpc/3.2.2/units/aarch64-linux/rtl",
                                      "/usr/lib/units/aarch64-linux/rtl",
                                      "/usr/lib/fpc/lib/fpc/3.2.2/units/aarch64-linux/rtl"}));
  EXPECT_EQ(BaseUnitDirCandidates("/opt/fpc/bin/aarch64-linux/ppca64", target)[1],
            "/opt/fpc/units/aarch64-linux/rtl");
}

// A Free Pascal installation made of a driver script that answers the two
// questions and counts how often it is run.
class FakeInstallationTest : public ::testing::Test {
 protected:
  // `compiler_answer` is shell code for the -PB branch, so a test can print a path or fail with
  // exit 1. The log line is written before the case, so both queries count.
  std::string Driver(const std::string& compiler_answer) {
    const std::string driver = dir_.Sub("bin/fpc");
    WriteFileWithMode(driver,
                      "#!/bin/sh\necho run >> " + dir_.Sub("runs") +
                          "\ncase \"$1\" in\n"
                          "  -iVTPTO) echo 'Free Pascal says:'; echo '3.2.2 x86_64 linux' ;;\n"
                          "  -PB) " +
                          compiler_answer + " ;;\nesac\n",
                      0755);
    return driver;
  }
  // A driver that has not run yet has no log, which counts as 0.
  int Runs() const {
    std::string runs = test_support::FileExists(dir_.Sub("runs"))
                           ? test_support::ReadFile(dir_.Sub("runs"))
                           : std::string();
    return static_cast<int>(std::count(runs.begin(), runs.end(), '\n'));
  }
  BaseUnits Find(const std::string& fpc) {
    return FindBaseUnits(fpc, dir_.path(),
                         [this](std::string_view line) { other_lines_.emplace_back(line); });
  }

  TempDir dir_;
  std::vector<std::string> other_lines_;
};

TEST_F(FakeInstallationTest, FindsTheRtlOfTheCompilerTheDriverRuns) {
  // The driver names a link; the units lie beside the file it leads to.
  WriteFile(dir_.Sub("lib/fpc/3.2.2/ppcx64"), "");
  WriteFile(dir_.Sub("lib/fpc/3.2.2/units/x86_64-linux/rtl/system.ppu"), "PPU");
  ASSERT_EQ(symlink(dir_.Sub("lib/fpc/3.2.2/ppcx64").c_str(), dir_.Sub("ppcx64").c_str()), 0);
  const std::string fpc = Driver("echo " + dir_.Sub("ppcx64"));

  BaseUnits found = Find(fpc);
  EXPECT_FALSE(found.query_failed);
  EXPECT_EQ(found.problem, "");
  // The search starts from the compiler's real path, so the expected folder is resolved too; the
  // two would differ if the temporary directory were reached through a link.
  EXPECT_EQ(found.dir, *kpplugin::RealPath(dir_.Sub("lib/fpc/3.2.2/units/x86_64-linux/rtl")));
  EXPECT_EQ(other_lines_, std::vector<std::string>{"Free Pascal says:"});
  // One run for -iVTPTO and one for -PB.
  EXPECT_EQ(Runs(), 2);

  // Asked once for each fpc as long as it is not replaced.
  EXPECT_EQ(Find(fpc).dir, found.dir);
  EXPECT_EQ(Runs(), 2);
}

// Exit status 1 makes the search fall back to bin/fpc itself, so its first candidate is
// bin/units/x86_64-linux/rtl.
TEST_F(FakeInstallationTest, ACompilerBinaryRunDirectlyIsItsOwnCompiler) {
  WriteFile(dir_.Sub("bin/units/x86_64-linux/rtl/system.ppu"), "PPU");
  BaseUnits found = Find(Driver("echo 'Error: Unsupported target architecture -PB'; exit 1"));
  EXPECT_EQ(found.problem, "");
  EXPECT_EQ(found.dir, *kpplugin::RealPath(dir_.Sub("bin/units/x86_64-linux/rtl")));
}

TEST_F(FakeInstallationTest, NamesWhereTheRtlWasLookedFor) {
  // The rtl folder exists but holds another unit, which is not enough to accept it.
  WriteFile(dir_.Sub("lib/fpc/3.2.2/units/x86_64-linux/rtl/strings.ppu"), "PPU");
  const std::string fpc = Driver("echo " + dir_.Sub("lib/fpc/3.2.2/ppcx64"));
  // Must exist before Find: a -PB answer that is no regular file is ignored, and the problem would
  // then name bin/fpc.
  WriteFile(dir_.Sub("lib/fpc/3.2.2/ppcx64"), "");
  BaseUnits found = Find(fpc);
  EXPECT_EQ(found.dir, "");
  EXPECT_EQ(found.problem,
            "the base runtime units of Free Pascal (system.ppu for x86_64-linux) are not beside " +
                *kpplugin::RealPath(dir_.Sub("lib/fpc/3.2.2/ppcx64")));
}

TEST_F(FakeInstallationTest, AnFpcThatDoesNotAnswerIsNamed) {
  WriteFileWithMode(dir_.Sub("fpc"), "#!/bin/sh\necho fine\n", 0755);
  BaseUnits found = Find(dir_.Sub("fpc"));
  EXPECT_FALSE(found.query_failed);
  EXPECT_EQ(found.problem, dir_.Sub("fpc") + " -iVTPTO did not name its version and target");
  EXPECT_EQ(other_lines_, std::vector<std::string>{"fine"});

  // The same path is queried again because the first failure was not cached. A nonzero exit is
  // reported through failed_run, whereas a clean exit without an answer sets problem.
  WriteFileWithMode(dir_.Sub("fpc"), "#!/bin/sh\nexit 3\n", 0755);
  found = Find(dir_.Sub("fpc"));
  EXPECT_TRUE(found.query_failed);
  EXPECT_TRUE(found.failed_run.exited);
  EXPECT_EQ(found.failed_run.exit_status, 3);
}

}  // namespace
}  // namespace qxkpd
