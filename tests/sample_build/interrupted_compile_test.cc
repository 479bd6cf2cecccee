// The real marbuild with the real Pascal library interrupted while fpc
// compiles: a unit of the first library group is made large enough that fpc
// works on it for seconds, and the signal is sent once fpc's compiler runs.
#include <poll.h>
#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/interruption.h"
#include "sample_tree.h"
#include "support/fault_report.h"
#include "support/files.h"
#include "support/processes.h"
#include "support/program_dir.h"
#include "support/pty_run.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"
#include "support/windows_programs.h"

namespace sample_build_test {
namespace {

using test_support::ReadFile;
using test_support::WriteFile;

constexpr const char kGroupUses[] = "KpSystem, KpStrUtl, KpOSApi;";

// A unit that keeps fpc busy for seconds.
std::string SlowUnit() {
  constexpr int kFunctions = 40000;
  std::string text = "unit KpSlow;\n\ninterface\n\n";
  for (int i = 0; i < kFunctions; ++i) {
    text += "function Slow" + std::to_string(i) + "(X: LongInt): LongInt;\n";
  }
  text += "\nimplementation\n\n";
  for (int i = 0; i < kFunctions; ++i) {
    const std::string name = "Slow" + std::to_string(i);
    text += "function " + name + "(X: LongInt): LongInt;\nbegin\n  " + name + " := X * " +
            std::to_string(i) + " + " + std::to_string(i % 7) + ";\nend;\n\n";
  }
  return text + "end.\n";
}

bool IsFpc(const test_support::ProcessInfo& process) {
  return process.name == "fpc" || process.name.rfind("ppc", 0) == 0;
}

class InterruptedCompileTest : public SampleTreeTest<testing::TestWithParam<int>> {
 protected:
  void SetUp() override {
    SampleTreeTest::SetUp();
    if (IsSkipped()) return;
    WriteFile(tree() + "/Library/Source/RTL/KpSlow.pas", SlowUnit());
    group_source_ = ReadFile(MakeRtl());
    std::string slow = group_source_;
    const std::size_t uses = slow.find(kGroupUses);
    ASSERT_NE(uses, std::string::npos);
    slow.replace(uses, sizeof kGroupUses - 1, "KpSystem, KpStrUtl, KpOSApi, KpSlow;");
    WriteFile(MakeRtl(), slow);
  }

  std::string MakeRtl() const { return tree() + "/Library/Source/MakeRTL.pas"; }
  std::string LibraryOutput() const {
    return tree() + "/Library/Output/" + (win32_ ? "WIN32" : "OS2");
  }
  std::vector<std::string> WorkDirectories() const {
    std::vector<std::string> found;
    for (const std::string& name : test_support::ListDir(LibraryOutput())) {
      if (name.rfind(".qxkpd-", 0) == 0) found.push_back(name);
    }
    return found;
  }

  // Whether fpc got as far as writing the large unit's output.
  bool WroteSlowUnit() const {
    for (const std::string& name : NamesInCapitals(LibraryOutput())) {
      if (name.rfind("KPSLOW.", 0) == 0) return true;
    }
    return false;
  }

  // Whether fpc has compiled the other units of the group (it writes each
  // one's .ppu when it is done) and works on the large one, which it does
  // for seconds without a word: fpc's output to a pipe is buffered, so not
  // even the pipe of a build that is gone would stop it.
  bool OnTheLargeUnit() const {
    const std::vector<std::string> names = NamesInCapitals(LibraryOutput());
    for (const char* unit : {"KPSYSTEM.PPU", "KPSTRUTL.PPU", "KPOSAPI.PPU"}) {
      if (std::find(names.begin(), names.end(), unit) == names.end()) return false;
    }
    return !WroteSlowUnit();
  }

  // Starts the build and waits until fpc's compiler works on the large unit
  // (and `ready` holds); the process group that fpc runs in, or 0 when that
  // never came.
  pid_t StartCompile(bool incremental = false, const std::function<bool()>& ready = nullptr) {
    std::vector<std::string> command = {marbuild_};
    if (incremental) command.push_back("--incremental");
    command.push_back(tree());
    if (win32_) command.push_back("-Win32");
    program_ = std::make_unique<test_support::PipedProgram>(
        command, std::map<std::string, std::string>{}, "");
    pid_t group = 0;
    program_->WaitUntil(
        [&] {
          for (const test_support::ProcessInfo& process :
               test_support::Descendants(program_->pid())) {
            if (IsFpc(process) && process.name != "fpc") group = process.group;
          }
          return group != 0 && OnTheLargeUnit() && (!ready || ready());
        },
        std::chrono::seconds(60));
    return group;
  }

  // Sends `signal_number` to the build and checks how it ended: by the
  // signal, fpc's whole group waited for, the large unit never written, no
  // work folder left, and the stop in the log.
  void StopWith(int signal_number, pid_t fpc_group, test_support::PipedResult* result) {
    const std::string name = platform::SignalName(signal_number);
    program_->Signal(signal_number);
    program_->WaitUntil([&] { return program_->Ended(); });
    *result = program_->Finish();
    EXPECT_FALSE(result->timed_out);
    EXPECT_EQ(result->signal, signal_number);
    EXPECT_EQ(result->err, "marbuild: interrupted by " + name + "\n");
    // Waited for before marbuild ended: nothing of fpc's runs any more.
    EXPECT_FALSE(test_support::GroupRuns(fpc_group));
    EXPECT_FALSE(WroteSlowUnit());
    EXPECT_EQ(WorkDirectories(), std::vector<std::string>{});
    const std::string log = Log();
    EXPECT_NE(log.find("the compile was stopped"), std::string::npos) << log;
    const std::vector<std::string> texts = LogTexts(log);
    ASSERT_GE(texts.size(), 2u) << log;
    EXPECT_EQ(texts[texts.size() - 2], "Build interrupted by " + name);
  }

  std::string group_source_;
  std::unique_ptr<test_support::PipedProgram> program_;
  bool win32_ = false;  // the build for Win32, with the cross compiler
};

TEST_P(InterruptedCompileTest, EndsFpcRemovesItsWorkAndEndsByTheSignal) {
  const int signal_number = GetParam();
  const pid_t fpc_group = StartCompile();
  ASSERT_NE(fpc_group, 0) << program_->out() << program_->err();
  ASSERT_NE(fpc_group, program_->pid());  // a group of its own, not the build's

  test_support::PipedResult result;
  StopWith(signal_number, fpc_group, &result);
  const std::string log = Log();
  const std::vector<std::string> texts = LogTexts(log);
  ASSERT_GE(texts.size(), 2u) << log;
  EXPECT_EQ(texts.back().rfind("Log gestoppt: ", 0), 0u) << log;
  EXPECT_FALSE(LogHasRecord(log, "Compile CompilerPas-Files")) << log;
  const std::string name = platform::SignalName(signal_number);
  test_support::ReportFault(
      test_support::fault_area::kInterruptedRuns,
      "marbuild interrupted by " + name + " while the real fpc compiles",
      "the sample tree with a unit of 40000 functions in MakeRTL; a real " + name +
          " sent once fpc's compiler runs in its own process group and works on that unit",
      test_support::Ending(result) + ", " + test_support::Stderr(result.err) + ", " +
          test_support::Held(!test_support::GroupRuns(fpc_group),
                             "no process of fpc's group left") +
          ", " + test_support::Held(!WroteSlowUnit(), "the unit never written") + ", " +
          std::to_string(WorkDirectories().size()) + " .qxkpd-* work folders left, log ends \"" +
          texts[texts.size() - 2] + "\" \"" + texts.back() + "\"");
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedCompileTest, testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const testing::TestParamInfo<int>& info) {
                           return platform::SignalName(info.param);
                         });

// The cross compiler of a Win32 build is stopped the same way.
class InterruptedWin32CompileTest : public InterruptedCompileTest {
 protected:
  void SetUp() override {
    const std::string missing = test_support::Win32ToolchainMissing();
    if (!missing.empty()) GTEST_SKIP() << missing;
    win32_ = true;
    InterruptedCompileTest::SetUp();
  }
};

TEST_F(InterruptedWin32CompileTest, SigintEndsTheCrossCompilerAndRemovesItsWork) {
  const pid_t fpc_group = StartCompile();
  ASSERT_NE(fpc_group, 0) << program_->out() << program_->err();

  test_support::PipedResult result;
  StopWith(SIGINT, fpc_group, &result);
}

class KilledCompileTest : public InterruptedCompileTest {};

TEST_F(KilledCompileTest, FpcEndsWithMarbuildAndTheNextBuildRemovesTheWorkDirectory) {
  const pid_t fpc_group = StartCompile();
  ASSERT_NE(fpc_group, 0) << program_->out() << program_->err();

  program_->Signal(SIGKILL);
  program_->WaitUntil([&] { return program_->Ended(); });
  EXPECT_EQ(program_->Finish().signal, SIGKILL);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (test_support::GroupRuns(fpc_group) && std::chrono::steady_clock::now() < deadline) {
    poll(nullptr, 0, 10);
  }
  EXPECT_FALSE(test_support::GroupRuns(fpc_group));
  EXPECT_FALSE(WroteSlowUnit());  // ended, not finished
  // The killed library could not remove its work directory.
  const std::size_t left = WorkDirectories().size();
  EXPECT_EQ(left, 1u);

  WriteFile(MakeRtl(), group_source_);
  const test_support::PipedResult next = test_support::RunPiped({marbuild_, tree()}, "\n", {}, "");
  EXPECT_EQ(next.exit_code, 0) << next.out << next.err;
  EXPECT_EQ(WorkDirectories(), std::vector<std::string>{});
  test_support::ReportFault(
      test_support::fault_area::kInterruptedRuns,
      "marbuild killed by SIGKILL while the real fpc compiles; its work folder left behind",
      "SIGKILL sent once fpc works on a unit of 40000 functions; then the next build of the tree",
      test_support::Held(!test_support::GroupRuns(fpc_group),
                         "no process of fpc's group left within 20 s") +
          ", " + test_support::Held(!WroteSlowUnit(), "the unit never written") + ", " +
          std::to_string(left) +
          " work folder left by the killed run; next build: " + test_support::Ending(next) + ", " +
          std::to_string(WorkDirectories().size()) + " .qxkpd-* work folders left after it");
}

// An incremental build killed once fpc has written an edited unit again:
// the folder then holds new files that the state of the last build does not
// know, and the next incremental build still gives what a whole build gives.
TEST_F(KilledCompileTest, TheNextIncrementalBuildGivesWhatAWholeBuildGives) {
  namespace fs = std::filesystem;
  const std::string with_slow_unit = ReadFile(MakeRtl());
  WriteFile(MakeRtl(), group_source_);
  const std::vector<std::string> incremental = {marbuild_, "--incremental", tree()};
  ASSERT_EQ(test_support::RunPiped(incremental, "\n", {}, "").exit_code, 0);

  // Edits seen by their times, ten seconds on.
  auto edit = [](const std::string& path, const std::string& text, int seconds) {
    const fs::file_time_type time = fs::last_write_time(path);
    WriteFile(path, text);
    fs::last_write_time(path, time + std::chrono::seconds(seconds));
  };
  const std::string api = tree() + "/Library/Source/RTL/OS2/KpOSApi.pas";
  std::string text = ReadFile(api);
  const std::size_t at = text.find("TargetName := 'OS/2';");
  ASSERT_NE(at, std::string::npos);
  edit(api, text.replace(at, 21, "TargetName := 'OS/2 Warp';"), 10);
  edit(MakeRtl(), with_slow_unit, 10);
  const std::string api_ppu = LibraryOutput() + "/KpOSApi.ppu";
  const fs::file_time_type built = fs::last_write_time(api_ppu);
  const pid_t fpc_group = StartCompile(true, [&] {
    std::error_code error;
    return fs::last_write_time(api_ppu, error) != built && !error;
  });
  ASSERT_NE(fpc_group, 0) << program_->out() << program_->err();
  program_->Signal(SIGKILL);
  program_->WaitUntil([&] { return program_->Ended(); });
  EXPECT_EQ(program_->Finish().signal, SIGKILL);

  edit(MakeRtl(), group_source_, 20);
  fs::remove(tree() + "/Library/Source/RTL/KpSlow.pas");
  const test_support::PipedResult next = test_support::RunPiped(incremental, "\n", {}, "");
  EXPECT_EQ(next.exit_code, 0) << next.out << next.err;
  const std::string bin = tree() + "/Bin/OS2";
  const test_support::PipedResult ide = test_support::RunPiped({bin + "/QXOrvel.EXE"}, "", {}, bin);
  EXPECT_NE(ide.out.find("QXOrvel runtime 2.5 for OS/2 Warp"), std::string::npos) << ide.out;
  const std::map<std::string, std::string> units = FilesIn(tree() + "/OS/OS2/Lib");
  const std::map<std::string, std::string> programs = FilesIn(bin);

  const test_support::PipedResult whole = test_support::RunPiped({marbuild_, tree()}, "\n", {}, "");
  EXPECT_EQ(whole.exit_code, 0) << whole.out << whole.err;
  EXPECT_EQ(units, FilesIn(tree() + "/OS/OS2/Lib"));
  EXPECT_EQ(programs, FilesIn(bin));
}

}  // namespace
}  // namespace sample_build_test
