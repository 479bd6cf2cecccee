// kprinstaller interrupted by SIGINT, SIGTERM and SIGHUP: at its questions, at
// the closing prompt, and while it rewrites many project files. Each signal
// is sent once the moment has been reached, seen on the output or, for the
// rewrite, by a temporary file beside the projects.
#include <signal.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "installer_run.h"
#include "platform/interruption.h"
#include "support/fault_report.h"
#include "support/files.h"
#include "support/pty_run.h"
#include "support/signal_cases.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"

namespace installer_test {
namespace {

constexpr int kProjects = 300;

std::string ProjectName(int number) { return "p" + std::to_string(1000 + number) + ".kpr"; }

bool IsTemporary(const std::string& name) {
  return name.front() == '.' && name.size() > 4 && name.substr(name.size() - 4) == ".tmp";
}

bool HasTemporaryFile(const std::string& dir) {
  for (const std::string& name : Names(dir)) {
    if (IsTemporary(name)) return true;
  }
  return false;
}

struct Moment {
  const char* name;
  int answers;  // how many of the two paths are given
  // What the output ends with when the moment has come (empty: see `files`).
  std::function<std::string(const std::string& inst, const std::string& samples)> waits_at;
  bool files;  // the moment is the rewrite: a temporary file has appeared
};

void PrintTo(const Moment& moment, std::ostream* out) { *out << moment.name; }

const Moment kMoments[] = {
    {"FirstQuestion", 0,
     [](const std::string&, const std::string&) {
       return std::string(kBanner) + "\n\n" + kInstallPrompt;
     },
     false},
    {"SecondQuestion", 1,
     [](const std::string& inst, const std::string&) {
       return "found " + inst + "/Orvel.ini\ntrying to read standard directories\n\n" +
              kSamplesPrompt;
     },
     false},
    {"ClosingPrompt", 2,
     [](const std::string&, const std::string& samples) {
       return "proceeding " + samples + "/" + ProjectName(kProjects - 1) + "\n" + kClosingPrompt;
     },
     false},
    {"Rewrite", 2, nullptr, true},
};

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

class InterruptedInstallerTest : public testing::TestWithParam<std::tuple<Moment, int>> {
 protected:
  std::string Inst() const { return tmp_.Sub("inst"); }
  std::string Samples() const { return tmp_.Sub("samples"); }
  test_support::TempDir tmp_;
};

TEST_P(InterruptedInstallerTest, LeavesEveryFileOldOrNewAndEndsByTheSignal) {
  const auto& [moment, signal_number] = GetParam();
  test_support::WriteFile(Inst() + "/Orvel.ini", kSettings);
  for (int i = 0; i < kProjects; ++i)
    test_support::WriteFile(Samples() + "/" + ProjectName(i), kProject);

  test_support::PipedProgram program({test_support::kKprinstallerPath}, {}, "");
  if (moment.answers >= 1) program.Write(Inst() + "\n");
  if (moment.answers >= 2) program.Write(Samples() + "\n");
  const bool reached = program.WaitUntil([&] {
    if (moment.files) return HasTemporaryFile(Samples());
    return EndsWith(program.out(), moment.waits_at(Inst(), Samples()));
  });
  program.Signal(signal_number);
  // Its input stays open until it has ended, so that only the signal ends a wait.
  program.WaitUntil([&] { return program.Ended(); });
  const test_support::PipedResult result = program.Finish();
  ASSERT_TRUE(reached) << result.out << result.err;

  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.signal, signal_number);
  EXPECT_EQ(result.err,
            "kprinstaller: interrupted by " + platform::SignalName(signal_number) + "\n");
  int updated = 0;
  for (const std::string& name : Names(Samples())) {
    ASSERT_FALSE(IsTemporary(name)) << name;
    const std::string content = test_support::ReadFile(Samples() + "/" + name);
    if (content == kUpdatedProject) {
      ++updated;
    } else {
      EXPECT_EQ(content, kProject) << name;
    }
  }
  EXPECT_EQ(Names(Samples()).size(), static_cast<size_t>(kProjects));
  EXPECT_EQ(test_support::ReadFile(Inst() + "/Orvel.ini"), kSettings);
  int old = 0;
  for (const std::string& name : Names(Samples())) {
    old += test_support::ReadFile(Samples() + "/" + name) == kProject ? 1 : 0;
  }
  test_support::ReportFault(
      moment.files ? test_support::fault_area::kTemporaryFiles
                   : test_support::fault_area::kInterruptedRuns,
      "kprinstaller interrupted by " + platform::SignalName(signal_number) +
          (moment.files ? " while it rewrites project files" : " at " + std::string(moment.name)),
      "a real " + platform::SignalName(signal_number) + " sent once " +
          (moment.files ? "a temporary file of the rewrite of 300 project files is seen"
                        : "the output ends with the prompt of " + std::string(moment.name)),
      test_support::Ending(result) + ", " + test_support::Stderr(result.err) + ", " + "of " +
          std::to_string(kProjects) + " projects " + std::to_string(updated) + " new and " +
          std::to_string(old) + " old, " +
          test_support::Held(!HasTemporaryFile(Samples()), "no temporary file left"));
  if (moment.files) {
    // The file in hand was finished, the rest skipped, and nothing more said.
    EXPECT_GE(updated, 1);
    EXPECT_LT(updated, kProjects);
    EXPECT_TRUE(
        EndsWith(result.out, "proceeding " + Samples() + "/" + ProjectName(updated - 1) + "\n"))
        << result.out;
  } else {
    EXPECT_EQ(updated, moment.answers == 2 ? kProjects : 0);
    EXPECT_TRUE(EndsWith(result.out, moment.waits_at(Inst(), Samples()))) << result.out;
  }
}

INSTANTIATE_TEST_SUITE_P(Moments, InterruptedInstallerTest,
                         testing::Combine(testing::ValuesIn(kMoments),
                                          testing::Values(SIGINT, SIGTERM, SIGHUP)),
                         test_support::MomentAndSignalName<Moment>);

}  // namespace
}  // namespace installer_test
