// Two runs of the real kprinstaller at once: the first waits at its closing
// prompt, holding its samples folder, while a second one runs.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <ostream>
#include <string>

#include "installer_run.h"
#include "support/fault_report.h"
#include "support/files.h"
#include "support/pty_run.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"

namespace installer_test {
namespace {

using test_support::PipedResult;
using test_support::ReadFile;
using test_support::TreeSnapshot;
using test_support::WriteFile;

// One row is one run of the test below. The name ends up in the test's own name, so it must be
// unique and hold only letters, digits and underscores, as googletest demands.
struct SecondInstallCase {
  const char* name;
  const char* samples;  // the second run's answer, below the temporary folder
  bool refused;         // otherwise it updates its own folder alongside the first
};

// Googletest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. Without it, a parameter would be printed as raw bytes, pointers included.
void PrintTo(const SecondInstallCase& c, std::ostream* out) { *out << c.name; }

// The second row names the folder created as "samples" in upper case and with a trailing slash. It
// must be refused too, so a plain comparison of the typed paths would not be enough.
const SecondInstallCase kSecondInstalls[] = {
    {"SameSamples", "samples", true},
    {"SameSamplesOtherwiseSpelled", "SAMPLES/", true},
    {"OtherSamplesIsNotBlocked", "other", false},
};

class SecondInstallTest : public testing::TestWithParam<SecondInstallCase> {
 protected:
  std::string Inst() const { return tmp_.Sub("inst"); }
  test_support::TempDir tmp_;
};

TEST_P(SecondInstallTest, LeavesTheFirstRunsSamplesAlone) {
  const SecondInstallCase& second_run = GetParam();
  WriteFile(Inst() + "/Orvel.ini", kSettings);
  WriteFile(tmp_.Sub("samples/demo.kpr"), kProject);
  WriteFile(tmp_.Sub("other/demo.kpr"), kProject);

  test_support::PipedProgram first({test_support::kKprinstallerPath}, {}, "");
  // Only two of the three answers are sent. The newline held back keeps this run at its closing
  // prompt until the end of the test.
  first.Write(Inst() + "\n" + tmp_.Sub("samples") + "\n");
  // Waiting for the prompt orders the two runs: the snapshot below must not race with the first
  // run's own writes. The assertion stops the test if the prompt does not come within 60 seconds.
  ASSERT_TRUE(first.WaitUntil([&] { return first.out().find(kClosingPrompt) != std::string::npos; },
                              std::chrono::seconds(60)));
  // A project that a second update would rewrite at once.
  WriteFile(tmp_.Sub("samples/new.kpr"), kProject);
  const auto samples = TreeSnapshot(tmp_.Sub("samples"));

  const std::string answer = tmp_.Sub(second_run.samples);
  // The last newline answers the closing prompt, which a refused run shows as well, so the second
  // run ends by itself either way.
  const PipedResult second = RunPiped(Inst() + "\n" + answer + "\n\n");

  EXPECT_FALSE(second.timed_out);
  EXPECT_EQ(TreeSnapshot(tmp_.Sub("samples")), samples);
  // The expectation above yields no value, so the comparison is made again for the report at the
  // end.
  const bool untouched = TreeSnapshot(tmp_.Sub("samples")) == samples;
  if (second_run.refused) {
    EXPECT_EQ(second.exit_code, 1);
    // The message repeats the answer as it was typed, "SAMPLES/" with its slash, and names the
    // process of the run that holds the folder.
    EXPECT_EQ(second.err, "kprinstaller: " + answer + ": in use by another kprinstaller (process " +
                              std::to_string(first.pid()) + ")\n");
    // Piped input is not echoed, so the prompt is followed directly by the newline. The closing
    // prompt comes right after it: no project file was visited in between.
    const std::string tail = std::string(kSamplesPrompt) + "\n" + kClosingPrompt + "\n";
    // Guards the subtraction below, which would wrap around for a shorter output and make substr
    // throw.
    ASSERT_GE(second.out.size(), tail.size());
    EXPECT_EQ(second.out.substr(second.out.size() - tail.size()), tail);
    EXPECT_EQ(ReadFile(tmp_.Sub("other/demo.kpr")), kProject);
  } else {
    EXPECT_EQ(second.exit_code, 0);
    EXPECT_EQ(second.err, "");
    EXPECT_EQ(ReadFile(tmp_.Sub("other/demo.kpr")), kUpdatedProject);
  }

  first.Write("\n");
  const PipedResult done = first.Finish();
  EXPECT_EQ(done.exit_code, 0);
  EXPECT_EQ(done.err, "");
  EXPECT_EQ(ReadFile(tmp_.Sub("samples/demo.kpr")), kUpdatedProject);
  // The file appeared after the first run had done its updates, and the second run was kept off or
  // worked elsewhere, so it must still have its old text.
  EXPECT_EQ(ReadFile(tmp_.Sub("samples/new.kpr")), kProject);

  // With the first run gone, the folder is free again.
  const PipedResult third = RunPiped(Inst() + "\n" + tmp_.Sub("samples") + "\n\n");
  // A claim on the folder that outlived the first process would give exit code 1 here and leave
  // new.kpr as it was.
  EXPECT_EQ(third.exit_code, 0);
  EXPECT_EQ(third.err, "");
  EXPECT_EQ(ReadFile(tmp_.Sub("samples/new.kpr")), kUpdatedProject);
  test_support::ReportFault(
      test_support::fault_area::kConcurrentRuns,
      std::string("a second kprinstaller on ") +
          (second_run.refused ? "the same samples folder" : "another samples folder"),
      "the first run waits at its closing prompt; the second answers " +
          std::string(second_run.samples) + "; a third runs after the first has ended",
      "second: " + test_support::Ending(second) + ", " + test_support::Stderr(second.err) + ", " +
          test_support::Held(untouched, "the first run's samples folder untouched") +
          "; first: " + test_support::Ending(done) + "; third: " + test_support::Ending(third));
}

INSTANTIATE_TEST_SUITE_P(Kprinstaller, SecondInstallTest, testing::ValuesIn(kSecondInstalls),
                         [](const testing::TestParamInfo<SecondInstallCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace installer_test
