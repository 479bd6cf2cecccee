// marbuild interrupted by SIGINT, SIGTERM and SIGHUP at the moments a person
// would press Ctrl-C: while a library compiles (a stand-in that lasts until
// BREAKCOMPILER), while a runtime file is copied, and at a wait for Enter.
// Each signal is sent once the moment has been reached, seen on the disk or
// on the output.
#include <signal.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "marbuild_fixture.h"
#include "platform/interruption.h"
#include "support/fault_report.h"
#include "support/files.h"
#include "support/signal_cases.h"

namespace marbuild_test {
namespace {

using test_support::FileExists;

bool HasTemporaryFile(const std::string& dir) {
  for (const std::string& name : Names(dir)) {
    if (name.front() == '.' && name.size() > 4 && name.substr(name.size() - 4) == ".tmp") {
      return true;
    }
  }
  return false;
}

struct Moment {
  const char* name;
  std::vector<std::string> rules;  // plug-in rules besides those of a clean build
  std::function<void(MarbuildTest&)> arrange;
  bool usage;  // the run without arguments
  // Reached once this holds; the signal follows.
  std::function<bool(const MarbuildTest&, const test_support::PipedProgram&)> reached;
  // The log: the full build's up to `last`, then the interruption and the
  // stop record; without `last` the whole log of a full build.
  std::optional<Record> last;
  const char* stopped_library;  // the library whose BREAKCOMPILER was called, or ""
  const char* last_source;      // the source of the last main entry call ("": none)
  std::function<void(const MarbuildTest&)> check;
  const char* when;  // the moment in words, for the reliability report
};

void PrintTo(const Moment& moment, std::ostream* out) { *out << moment.name; }

bool Exists(const MarbuildTest& t, const std::string& relative) {
  return FileExists(t.Disk(relative));
}

const Moment kMoments[] = {
    {"ResourceCompile",
     {"INVOKERES Curs_OS2 create hanging.txt", "INVOKERES Curs_OS2 hang"},
     nullptr,
     false,
     [](const MarbuildTest& t, const test_support::PipedProgram&) {
       return Exists(t, "Library/Output/OS2/hanging.txt");
     },
     Record{19, "Compile: {ROOT}Library/Source/RC/Curs_OS2.RC"},
     "test_rcd",
     "Library/Source/RC/Curs_OS2.RC",
     nullptr,
     "the resource library compiles Curs_OS2.RC (a stand-in that lasts until BREAKCOMPILER)"},
    {"LibraryGroupCompile",
     {"INVOKEKPC MakeTP70 create hanging.txt", "INVOKEKPC MakeTP70 hang"},
     nullptr,
     false,
     [](const MarbuildTest& t, const test_support::PipedProgram&) {
       return Exists(t, "Library/Output/OS2/hanging.txt");
     },
     Record{29, "IncSrcdir:{ROOT}Library/Source/TP70/"},
     "test_kpd",
     "Library/Source/MakeTP70",
     [](const MarbuildTest& t) { EXPECT_FALSE(Exists(t, "OS/OS2/Lib/MakeTP70.KPU")); },
     "the Pascal library compiles MakeTP70 (a stand-in that lasts until BREAKCOMPILER)"},
    // A runtime file large enough that the copy into Bin is under way when
    // its temporary file is seen.
    {"RuntimeCopy",
     {},
     [](MarbuildTest& t) { ASSERT_EQ(truncate((t.prog_ + "/KPDLL25.DLL").c_str(), 200 << 20), 0); },
     false,
     [](const MarbuildTest& t, const test_support::PipedProgram&) {
       return HasTemporaryFile(t.Disk("Bin/OS2"));
     },
     Record{16, "Copy:{PROG}/KPDLL25.DLL --> {ROOT}Bin/OS2/KPDLL25.DLL"},
     "",
     "",
     // No partial copy and no temporary file: the old target was deleted
     // before the copy, as designed, and the new one never came.
     [](const MarbuildTest& t) { EXPECT_EQ(Names(t.Disk("Bin/OS2")), std::vector<std::string>{}); },
     "the copy of a 200 MiB KPDLL25.DLL into Bin has made its temporary file"},
    {"WaitAfterTheVerdict",
     {},
     nullptr,
     false,
     [](const MarbuildTest&, const test_support::PipedProgram& program) {
       return program.out().find(kGenerated) != std::string::npos;
     },
     std::nullopt,
     "",
     "IDE/Source/QXOrvel",
     [](const MarbuildTest& t) { t.ExpectBuiltTree(); },
     "marbuild waits for Enter after the verdict"},
    {"WaitAfterTheUsage",
     {},
     nullptr,
     true,
     [](const MarbuildTest&, const test_support::PipedProgram& program) {
       return program.out().find("  -Win32  Win32 Target") != std::string::npos;
     },
     std::nullopt,
     "",
     "",
     [](const MarbuildTest& t) { EXPECT_FALSE(t.LogExists()); },
     "marbuild waits for Enter after the usage page"},
};

class InterruptedBuildTest : public MarbuildTest,
                             public testing::WithParamInterface<std::tuple<Moment, int>> {};

TEST_P(InterruptedBuildTest, CleansUpAndEndsByTheSignal) {
  const auto& [moment, signal_number] = GetParam();
  SetUpProgram();
  MakeTree();
  WriteScript(moment.rules);
  if (moment.arrange) moment.arrange(*this);

  // marbuild waits for Enter only when its input is a terminal.
  const bool at_a_wait = std::string(moment.name).rfind("WaitAfter", 0) == 0;
  std::unique_ptr<test_support::PipedProgram> program =
      StartPiped(moment.usage ? std::vector<std::string>{} : BuildArgs(), at_a_wait);
  const bool reached = program->WaitUntil([&] { return moment.reached(*this, *program); });
  program->Signal(signal_number);
  // Its input stays open until it has ended, so that only the signal ends a wait.
  program->WaitUntil([&] { return program->Ended(); });
  const test_support::PipedResult result = program->Finish();
  ASSERT_TRUE(reached) << result.out << result.err;

  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.signal, signal_number);
  EXPECT_EQ(result.err, "marbuild: interrupted by " + platform::SignalName(signal_number) + "\n");
  const bool verdict = !moment.usage && !moment.last;
  EXPECT_EQ(result.out.find(kGenerated) != std::string::npos, verdict) << result.out;
  EXPECT_EQ(result.out.find(kNotGenerated), std::string::npos) << result.out;

  if (!moment.usage) {
    std::vector<std::string> log = Baseline("full_build_os2.log");
    if (moment.last) {
      log = Concat({UpTo(log, *moment.last),
                    {"Build interrupted by " + platform::SignalName(signal_number), kLogStop}});
    }
    ExpectLog(log);
  }
  const std::vector<test_support::PluginCall> calls = Calls();
  const std::vector<test_support::PluginCall> breaks =
      test_support::CallsOf(calls, "BREAKCOMPILER");
  if (*moment.stopped_library != '\0') {
    ASSERT_EQ(breaks.size(), 1u);
    EXPECT_EQ(breaks[0].library, moment.stopped_library);
    EXPECT_EQ(calls.back().entry, "BREAKCOMPILER");
  } else {
    EXPECT_TRUE(breaks.empty());
  }
  // No library is called after the interruption.
  std::string last_source;
  for (const test_support::PluginCall& call : calls) {
    if (call.entry == "INVOKEKPC" || call.entry == "INVOKERES") {
      last_source = test_support::BlockText(call.block, 32);
    }
  }
  EXPECT_EQ(last_source, *moment.last_source == '\0' ? "" : Expand("{ROOT}") + moment.last_source);
  bool temporary = false;
  for (const char* dir : {"Bin/OS2", "Compiler/Output/OS2", "OS/OS2/Lib"}) {
    EXPECT_FALSE(HasTemporaryFile(Disk(dir))) << dir;
    temporary = temporary || HasTemporaryFile(Disk(dir));
  }
  if (moment.check) moment.check(*this);
  const std::string name = platform::SignalName(signal_number);
  test_support::ReportFault(
      std::string(moment.name) == "RuntimeCopy" ? test_support::fault_area::kTemporaryFiles
                                                : test_support::fault_area::kInterruptedRuns,
      "marbuild interrupted by " + name + " when " + moment.when,
      "a real " + name + " sent once " + moment.when,
      test_support::Ending(result) + ", " + test_support::Stderr(result.err) + ", " + LogEnd() +
          ", BREAKCOMPILER called " + std::to_string(breaks.size()) + " time(s)" +
          (breaks.empty() ? "" : " on " + breaks[0].library) + ", " +
          test_support::Held(!temporary, "no temporary file in Bin, Compiler/Output or OS"));
}

INSTANTIATE_TEST_SUITE_P(Moments, InterruptedBuildTest,
                         testing::Combine(testing::ValuesIn(kMoments),
                                          testing::Values(SIGINT, SIGTERM, SIGHUP)),
                         test_support::MomentAndSignalName<Moment>);

}  // namespace
}  // namespace marbuild_test
