// Two runs of the real marbuild at once: the first is held inside a compile
// while a second starts on the same tree or with the same log. The second
// names the first and touches nothing; the first then finishes as if alone.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "marbuild_fixture.h"
#include "support/fault_report.h"
#include "support/files.h"

namespace marbuild_test {
namespace {

using Snapshot = std::map<std::string, std::string>;

// The lines of a piped run's standard output.
std::vector<std::string> Lines(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class ConcurrentRunTest : public MarbuildTest {
 protected:
  // A program folder with its log, the tree "src" and the tree "other"; the
  // first compile of a library group in "src" waits for Release().
  void ArrangeTwoTrees(bool log_read_only) {
    SetUpProgram();
    test_support::WriteFile(prog_ + "/MARBUILD.LOG", "an earlier run\r\n");
    UseTree("other");
    MakeTree();
    UseTree("src");
    MakeTree();
    // Rules without the hold for the second run, which must never wait, even
    // where it builds "src" too because the locks failed.
    WriteScript();
    test_support::CopyFileWithMode(base_ + "/rules.txt", base_ + "/free_rules.txt");
    const std::string group = "src/Library/Source/MakeTP70";
    WriteScript({"INVOKEKPC " + group + " touch " + HeldFile(),
                 "INVOKEKPC " + group + " waitfor " + base_ + "/release"});
    if (log_read_only) {
      // A shared installation: root would still write into a read-only
      // folder, but the layer honours a read-only log for everyone.
      ASSERT_EQ(chmod((prog_ + "/MARBUILD.LOG").c_str(), 0444), 0);
      ASSERT_EQ(chmod(prog_.c_str(), 0555), 0);
      // What every run that builds says after its verdict about that log.
      log_loss_ = "marbuild: the build log " + prog_ +
                  "/MARBUILD.LOG could not be written: Permission denied\n";
    }
  }
  void UseTree(const std::string& name) {
    root_arg_ = name;
    disk_root_ = base_ + "/" + name;
  }
  std::string HeldFile() const { return base_ + "/held"; }
  void Release() const { test_support::WriteFile(base_ + "/release", ""); }

  // Starts the first run on "src" and waits until it is inside the compile;
  // the runs after it do not stop there.
  std::unique_ptr<test_support::PipedProgram> StartHeldRun() {
    UseTree("src");
    std::unique_ptr<test_support::PipedProgram> first = StartPiped(BuildArgs());
    EXPECT_TRUE(test_support::WaitForFile(HeldFile())) << "the first run never reached the compile";
    extra_env_["KPTEST_SCRIPT"] = base_ + "/free_rules.txt";
    extra_env_["KPTEST_RECORD"] = base_ + "/second_record.txt";
    return first;
  }

  std::string InUse(const std::string& what, pid_t holder) const {
    return "marbuild: " + what + ": in use by another marbuild (process " + std::to_string(holder) +
           ")";
  }

  // Lets the first run go on and checks that it built "src" as if alone.
  test_support::PipedResult ExpectFirstFinishes(test_support::PipedProgram& first) {
    Release();
    const test_support::PipedResult result = first.Finish();
    UseTree("src");
    ExpectCalls(BaselineCalls("full_build_os2.blocks"));
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.err, log_loss_);
    ExpectRecords(Lines(result.out), Substitute(Baseline("plain_output_os2.txt"), Values()));
    ExpectBuiltTree();
    return result;
  }

  std::string log_loss_;  // standard error of a build without its log
};

struct SecondRunCase {
  const char* name;
  bool other_tree;     // the second run builds "other" instead of "src"
  bool log_read_only;  // the program folder has no log to write
  bool refused;        // otherwise the second run builds alongside the first
  const char* in_use;  // what the refusal names: "tree" or "log"
};

void PrintTo(const SecondRunCase& c, std::ostream* out) { *out << c.name; }

const SecondRunCase kSecondRuns[] = {
    {"SameTree", false, false, true, "tree"},
    {"SameLogOtherTree", true, false, true, "log"},
    {"SameTreeWithoutLog", false, true, true, "tree"},
    {"OtherTreeWithoutLogIsNotBlocked", true, true, false, ""},
};

class SecondRunTest : public ConcurrentRunTest,
                      public testing::WithParamInterface<SecondRunCase> {};

TEST_P(SecondRunTest, LeavesTheFirstRunAlone) {
  const SecondRunCase& second_run = GetParam();
  ArrangeTwoTrees(second_run.log_read_only);
  std::unique_ptr<test_support::PipedProgram> first = StartHeldRun();
  const Snapshot src = test_support::TreeSnapshot(base_ + "/src");
  const Snapshot other = test_support::TreeSnapshot(base_ + "/other");
  const Snapshot prog = test_support::TreeSnapshot(prog_);

  UseTree(second_run.other_tree ? "other" : "src");
  const test_support::PipedResult second = RunPiped(BuildArgs(), "\n");

  EXPECT_EQ(test_support::TreeSnapshot(base_ + "/src"), src);
  EXPECT_EQ(test_support::TreeSnapshot(prog_), prog);
  if (second_run.refused) {
    EXPECT_EQ(second.exit_code, 1);
    const std::string what = std::string(second_run.in_use) == "tree"
                                 ? base_ + "/" + root_arg_ + "/"
                                 : prog_ + "/MARBUILD.LOG";
    EXPECT_EQ(second.err, InUse(what, first->pid()) + "\n");
    EXPECT_EQ(Lines(second.out),
              (std::vector<std::string>{kBannerTitle, std::string(71, '-'), "", kNotGenerated}));
    EXPECT_EQ(test_support::TreeSnapshot(base_ + "/other"), other);
    EXPECT_FALSE(test_support::FileExists(base_ + "/second_record.txt"));  // no library loaded
  } else {
    EXPECT_EQ(second.exit_code, 0);
    EXPECT_EQ(second.err, log_loss_);
    ExpectBuiltTree();  // "other", while the first still holds "src"
  }

  const bool untouched =
      test_support::TreeSnapshot(base_ + "/src") == src &&
      test_support::TreeSnapshot(prog_) == prog &&
      (!second_run.refused || test_support::TreeSnapshot(base_ + "/other") == other);
  const bool no_library = !test_support::FileExists(base_ + "/second_record.txt");
  const test_support::PipedResult done = ExpectFirstFinishes(*first);
  if (second_run.log_read_only) {
    EXPECT_EQ(test_support::ReadFile(prog_ + "/MARBUILD.LOG"), "an earlier run\r\n");
  } else {
    ExpectLog(Baseline("full_build_os2.log"));
  }
  test_support::ReportFault(
      test_support::fault_area::kConcurrentRuns,
      std::string("a second marbuild on ") +
          (second_run.other_tree ? "another tree" : "the same tree") +
          (second_run.log_read_only ? ", the log read-only (a shared installation)"
                                    : ", with the same log"),
      "the first run held inside its first library-group compile; the second started then",
      "second: " + test_support::Ending(second) + ", " + test_support::Stderr(second.err) + ", " +
          test_support::Held(untouched, "the first run's tree and the program folder untouched") +
          (second_run.refused ? ", " + test_support::Held(no_library, "no library loaded") : "") +
          "; first, let go: " + test_support::Ending(done) + ", " + LogEnd(1));
}

INSTANTIATE_TEST_SUITE_P(Marbuild, SecondRunTest, testing::ValuesIn(kSecondRuns),
                         [](const testing::TestParamInfo<SecondRunCase>& info) {
                           return std::string(info.param.name);
                         });

// On a terminal the refused run's page reads as a failed build, and the
// reason follows the verdict.
TEST_F(ConcurrentRunTest, RefusedRunOnTheTerminalShowsTheVerdictThenTheReason) {
  ArrangeTwoTrees(false);
  std::unique_ptr<test_support::PipedProgram> first = StartHeldRun();

  const test_support::PtyResult second = RunOnPty(BuildArgs());

  EXPECT_EQ(second.exit_code, 1);
  ExpectBanner();
  for (int row = 4; row <= 10; ++row) EXPECT_EQ(Row(row), "") << "row " << row;
  EXPECT_EQ(Row(11), kNotGenerated);
  EXPECT_EQ(Row(12), InUse(base_ + "/src/", first->pid()));
  const test_support::PipedResult done = ExpectFirstFinishes(*first);
  test_support::ReportFault(test_support::fault_area::kConcurrentRuns,
                            "a second marbuild on the same tree, on a terminal",
                            "the first run held inside a compile; the second on a terminal",
                            "second: " + test_support::Ending(second) + ", row 11 \"" + Row(11) +
                                "\", row 12 \"" + Row(12) +
                                "\"; first, let go: " + test_support::Ending(done));
}

}  // namespace
}  // namespace marbuild_test
