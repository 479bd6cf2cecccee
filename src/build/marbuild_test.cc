/*
 * Runs RunMarbuild end to end on test doubles and checks what a user could notice: the exit code,
 * the rows of the screen, the lines on standard error, the log records, the libraries loaded and
 * freed, and the locks held. A typical test puts files into the fixture's file system, queues an
 * Enter or sets a signal, calls Run and then looks at the doubles. Two tests fill in
 * MarbuildServices themselves because they need a console of their own. The doubles belong to the
 * test, not to one run, so whatever a run leaves in them is still there when the same test starts
 * another.
 */
#include "build/marbuild.h"

#include <gtest/gtest.h>

#include "build/build_sequence.h"
#include "build/options.h"

#include "compiler/compiler_binding.h"
#include "support/build_fixture.h"
#include "support/fake_interruption.h"
#include "support/memory_error_output.h"
#include "support/memory_locks.h"

namespace build {
namespace {

using test_support::BuildFixture;
using test_support::PutFile;

class MarbuildTest : public BuildFixture {
 protected:
  // Fills in the services from the fixture and hands the arguments on. What is not set keeps its
  // default; above all input_is_terminal stays true, so a run waits for Enter unless it gets
  // --no-wait or ends early. With /prog/marbuild as the program file, the libraries are looked for
  // in /prog/ and the log goes to /prog/MARBUILD.LOG.
  int Run(const std::vector<std::string>& args) {
    MarbuildServices services;
    services.fs = &fs;
    services.console = &console;
    services.clock = &clock;
    services.modules = &libraries;
    services.locks = &locks;
    services.errors = &errors;
    services.program_file = "/prog/marbuild";
    services.interruption = &interruption;
    return RunMarbuild(args, services);
  }

  test_support::MemoryLocks locks{fs, 100};
  test_support::MemoryErrorOutput errors;
  // RunMarbuild gets a pointer to this object, so a test can raise a signal before the run or from
  // a callback in the middle of it.
  test_support::FakeInterruption interruption;
};

// The usage page returns before the locks, the log and the bindings are made, which is why no log
// file and no loaded library may be seen. The empty line queued first is the Enter that the single
// read takes.
TEST_F(MarbuildTest, WithoutArgumentsShowsUsageOnlyAndExitsZero) {
  console.AddInput("");
  EXPECT_EQ(Run({}), 0);
  EXPECT_EQ(console.Row(1), "QXOrvel Marbuild Version 1.0  for OS/2");
  EXPECT_EQ(console.Row(2), std::string(71, '-'));
  EXPECT_EQ(console.Row(3), "");
  EXPECT_EQ(console.Row(4), "Usage: Marbuild Source-Path [Options]");
  EXPECT_EQ(console.Row(5), "");
  EXPECT_EQ(console.Row(6), "Options are:");
  EXPECT_EQ(console.Row(7), "  -OS2    OS/2 Target (default)");
  EXPECT_EQ(console.Row(8), "  -Win32  Win32 Target");
  EXPECT_FALSE(fs.Exists(kLogFile));
  EXPECT_TRUE(libraries.loaded.empty());
  EXPECT_EQ(console.read_calls(), 1);
  EXPECT_TRUE(errors.lines().empty());
}

// Help, version and usage errors leave the screen as it is, touch nothing
// and do not wait.
TEST_F(MarbuildTest, InformationAndUsageErrorsEndAtOnce) {
  // The folder has to be the one RunMarbuild derives from program_file below, since the help text
  // names the full path of the log.
  const std::vector<std::string> help = HelpText("/prog/");
  const struct {
    std::vector<std::string> args;
    int exit_code;
    std::vector<std::string> out;
    std::vector<std::string> err;
  } cases[] = {
      {{"--help"}, 0, help, {}},
      {{"-h", "/src"}, 0, help, {}},
      {{"--version"}, 0, {"marbuild (QXOrvel) 1.0"}, {}},
      {{"--x", "/src"},
       2,
       {},
       {"marbuild: unknown option --x", "Try 'marbuild --help' for more information."}},
      {{"--log"},
       2,
       {},
       {"marbuild: option --log needs a value", "Try 'marbuild --help' for more information."}},
  };
  // A valid source root, so that the checks after the loop mean something: a case that went on
  // into a build would find a tree to work on.
  PutFile(fs, "/src/Library/Source/RTL/System.pas");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    // A fresh console and error output for each case, because the whole transcript and all the
    // error lines are compared. The services have neither locks nor an interruption: these paths
    // return before either is used.
    test_support::MemoryConsole page;
    test_support::MemoryErrorOutput err;
    MarbuildServices services;
    services.fs = &fs;
    services.console = &page;
    services.clock = &clock;
    services.modules = &libraries;
    services.errors = &err;
    services.program_file = "/prog/marbuild";
    EXPECT_EQ(RunMarbuild(c.args, services), c.exit_code);
    std::string out;
    for (const std::string& line : c.out) out += line + "\n";
    EXPECT_EQ(page.transcript(), out);  // no clear, no move, no read
    EXPECT_EQ(err.lines(), c.err);
  }
  EXPECT_FALSE(fs.Exists(kLogFile));
  EXPECT_FALSE(fs.Exists("/src/Compiler/Output"));
  EXPECT_TRUE(libraries.loaded.empty());
}

// --no-wait alone is no usage error, unlike --log or --check without a root, so the first run
// shows the usage page. The second gets as far as the verdict. Neither may read, which the count
// over both runs shows.
TEST_F(MarbuildTest, NoWaitEndsWithoutReadingALine) {
  EXPECT_EQ(Run({"--no-wait"}), 0);
  EXPECT_EQ(console.Row(4), "Usage: Marbuild Source-Path [Options]");
  PutFile(fs, "/src/Library/Source/RTL/System.pas");
  // Only a first argument that begins with "-" is checked as a possible unknown option. As the
  // second one, -os2x reaches the build, which refuses it: exit code 1, not 2.
  EXPECT_EQ(Run({"--no-wait", "/src", "-os2x"}), 1);
  EXPECT_EQ(console.Row(11), "QXOrvel not generated");
  EXPECT_EQ(console.read_calls(), 0);
}

// A relative name is taken from the current directory, not from the program folder: build.txt with
// /src as current directory becomes /src/build.txt, and the records show the full path. The usual
// log must not appear beside it.
TEST_F(MarbuildTest, LogOptionWritesTheNamedFileAsGiven) {
  PutFile(fs, "/src/Library/Source/RTL/System.pas");
  fs.SetCurrentDirectory("/src");
  console.AddInput("");
  EXPECT_EQ(Run({"--log", "build.txt", "/src", "-os2x"}), 1);
  EXPECT_FALSE(fs.Exists(kLogFile));
  EXPECT_EQ(
      test_support::LogRecords(fs, "/src/build.txt"),
      (std::vector<std::string>{"Log gestartet: /src/build.txt", "Log gestoppt: /src/build.txt"}));
}

// The log of an incremental run says so once, right after its start record;
// the other records are those of a whole build.
TEST_F(MarbuildTest, AnIncrementalRunSaysSoRightAfterTheStartRecord) {
  PutFile(fs, "/src/Library/Source/RTL/System.pas");
  const std::string start = std::string("Log gestartet: ") + kLogFile;
  const std::string stop = std::string("Log gestoppt: ") + kLogFile;
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> records;
  } cases[] = {
      {{"--no-wait", "/src", "-os2x"}, {start, stop}},
      {{"--no-wait", "--incremental", "/src", "-os2x"}, {start, kIncrementalBuildRecord, stop}},
      {{"--incremental", "--no-wait", "/src", "-os2x"}, {start, kIncrementalBuildRecord, stop}},
  };
  // The last two cases differ only in the order of the options. All three write the same log, and
  // each is compared with the records of one run alone, so a run has to replace the log of the run
  // before.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1]);
    EXPECT_EQ(Run(c.args), 1);
    EXPECT_EQ(console.Row(10), "Error: The OS \"-OS2X\" is unknown.");
    EXPECT_EQ(Records(), c.records);
  }
}

// A log that cannot be opened does not stop the run: the build still gives its own reason and its
// verdict. /src has no System.pas here, so there are two lines, the reason of the build first and
// the trouble with the log last.
TEST_F(MarbuildTest, LogThatCannotBeWrittenIsToldAfterTheVerdict) {
  console.AddInput("");
  EXPECT_EQ(Run({"--log", "/nowhere/build.txt", "/src"}), 1);
  EXPECT_EQ(console.Row(11), "QXOrvel not generated");
  EXPECT_EQ(errors.lines(), (std::vector<std::string>{
                                "marbuild: QXOrvel-Path \"/src/\" not valid.",
                                "marbuild: the build log /nowhere/build.txt could not be written: "
                                "No such file or directory"}));
}

TEST_F(MarbuildTest, InvalidOptionKeepsOnlyTheStartAndStopRecords) {
  PutFile(fs, "/src/Library/Source/RTL/System.pas");
  EXPECT_EQ(Run({"/src", "-os2x"}), 1);
  EXPECT_EQ(console.Row(10), "Error: The OS \"-OS2X\" is unknown.");
  EXPECT_EQ(console.Row(11), "QXOrvel not generated");
  // Both libraries are bound before BuildAll looks at the arguments, so they are loaded, Pascal
  // compiler first, and freed again even though nothing is compiled.
  EXPECT_EQ(libraries.loaded, (std::vector<std::string>{"/prog/QXKPD10.DLL", "/prog/QXRCD10.DLL"}));
  EXPECT_EQ(Records(), (std::vector<std::string>{"Log gestartet: /prog/MARBUILD.LOG",
                                                 "Log gestoppt: /prog/MARBUILD.LOG"}));
  EXPECT_EQ(libraries.freed, 2);
  EXPECT_EQ(errors.lines(), std::vector<std::string>{"marbuild: The OS \"-OS2X\" is unknown."});
}

// A library that cannot be loaded does not end the run when it is bound, unlike a missing main
// entry in the next test. The build goes on to the first resource file, and only that request
// fails, as an internal compiler error. The other library must not be reported.
TEST_F(MarbuildTest, MissingLibraryIsReportedAndItsFirstRequestFailsInternally) {
  libraries.missing_libraries = {"QXRCD10.DLL"};
  PutFile(fs, "/prog/KPDLL25.DLL");
  PutFile(fs, "/src/Library/Source/RTL/System.pas");
  PutFile(fs, "/src/Library/Source/RC/Curs_OS2.RC");
  test_support::MakeDirs(fs, "/src/Bin/");
  test_support::MakeDirs(fs, "/src/Compiler/");
  EXPECT_EQ(Run({"/src"}), 1);
  EXPECT_NE(console.transcript().find("last:2,/prog/QXRCD10.DLL\n"), std::string::npos);
  EXPECT_EQ(console.transcript().find("last:2,/prog/QXKPD10.DLL"), std::string::npos);
  EXPECT_EQ(console.Row(11), "QXOrvel not generated");
  const std::vector<std::string> records = Records();
  // The last record is the stop record, so the failure is the one before it.
  EXPECT_EQ(records[records.size() - 2], "Internal Compiler Error occured.");
  // After the folders this small tree could not get, the library.
  ASSERT_FALSE(errors.lines().empty());
  EXPECT_EQ(errors.lines().back(),
            "marbuild: Compile /src/Library/Source/RC/Curs_OS2.RC: cannot load the compiler "
            "library: /prog/QXRCD10.DLL: cannot open shared object file");
}

// The log is opened before the libraries are bound, so its start record exists when the binding
// throws. The unhandled error leaves out the stop record, the verdict and the wait. Standard error
// gets just the line made in Bind, which names the library; EndOnUnhandledError adds its general
// line only for other errors.
TEST_F(MarbuildTest, MissingMainEntryEndsTheProgramWithoutVerdict) {
  libraries.missing_entries = {"INVOKEKPC"};
  EXPECT_EQ(Run({"/src"}), 1);
  EXPECT_EQ(console.Row(11), "");
  EXPECT_NE(console.transcript().find("Exception occured: INVOKEKPC"), std::string::npos);
  EXPECT_NE(console.transcript().find("Program is terminated."), std::string::npos);
  EXPECT_EQ(Records(), std::vector<std::string>{"Log gestartet: /prog/MARBUILD.LOG"});
  EXPECT_EQ(errors.lines(),
            std::vector<std::string>{"marbuild: /prog/QXKPD10.DLL: no entry INVOKEKPC"});
}

TEST_F(MarbuildTest, AnInterruptedBuildEndsWithItsRecordInsteadOfTheVerdict) {
  PutFile(fs, "/prog/KPDLL25.DLL");
  PutFile(fs, "/src/Library/Source/RTL/System.pas");
  PutFile(fs, "/src/Library/Source/RC/Curs_OS2.RC");
  test_support::MakeDirs(fs, "/src/Bin/");
  test_support::MakeDirs(fs, "/src/Compiler/");
  // The signal comes while a library call is running. That call still returns normally, and the
  // build stops afterwards, so this call has to be the last one in the list.
  libraries.on_invoke = [this](const std::string&, KpCompileParams&) {
    interruption.signal = SIGTERM;
  };
  // An Enter is ready, so a read count of zero shows that the run never asked for it.
  console.AddInput("");
  EXPECT_EQ(Run({"/src"}), 128 + SIGTERM);
  EXPECT_EQ(console.Row(11), "");
  EXPECT_EQ(console.read_calls(), 0);  // no wait for Enter
  const std::vector<std::string> records = Records();
  ASSERT_GE(records.size(), 3u);
  EXPECT_EQ(records[records.size() - 3], "Compile: /src/Library/Source/RC/Curs_OS2.RC");
  EXPECT_EQ(records[records.size() - 2], "Build interrupted by SIGTERM");
  EXPECT_EQ(records.back(), "Log gestoppt: /prog/MARBUILD.LOG");
  EXPECT_EQ(libraries.calls.back().entry, "INVOKERES");
  EXPECT_EQ(libraries.freed, 2);
}

TEST_F(MarbuildTest, AnInterruptedWaitAfterTheUsageEndsWithTheSignalsCode) {
  interruption.signal = SIGINT;  // the console then reads nothing, as the real one
  // Without the signal the usage page ends with 0; AfterWait puts 128 + 2 = 130 in its place.
  EXPECT_EQ(Run({}), 128 + SIGINT);
  EXPECT_EQ(console.Row(4), "Usage: Marbuild Source-Path [Options]");
}

// A console whose wait for input a signal ends.
class SignalAtReadConsole : public test_support::MemoryConsole {
 public:
  explicit SignalAtReadConsole(test_support::FakeInterruption& interruption)
      : interruption_(interruption) {}
  // Raises the signal and returns false, as at the end of input. RunMarbuild ignores the result
  // and finds the signal only when it asks the interruption afterwards.
  bool ReadLine(std::string*) override {
    interruption_.signal = SIGHUP;
    return false;
  }

 private:
  // Not owned; it must be the object that services.interruption points to, or the run would not
  // see the signal.
  test_support::FakeInterruption& interruption_;
};

// The log is closed before the wait, so a signal during the wait adds no "Build interrupted"
// record and leaves the verdict standing. Only the exit code changes, from 1 to 128 + 1 = 129.
TEST_F(MarbuildTest, AnInterruptedWaitAfterTheVerdictKeepsTheWholeLog) {
  PutFile(fs, "/src/Library/Source/RTL/System.pas");
  SignalAtReadConsole waiting(interruption);
  MarbuildServices services;
  services.fs = &fs;
  services.console = &waiting;
  services.clock = &clock;
  services.modules = &libraries;
  services.errors = &errors;
  services.program_file = "/prog/marbuild";
  services.interruption = &interruption;
  EXPECT_EQ(RunMarbuild({"/src", "-os2x"}, services), 128 + SIGHUP);
  EXPECT_EQ(waiting.Row(11), "QXOrvel not generated");
  EXPECT_EQ(Records(), (std::vector<std::string>{"Log gestartet: /prog/MARBUILD.LOG",
                                                 "Log gestoppt: /prog/MARBUILD.LOG"}));
}

// A run holds its tree and its log while it builds, and lets them go at its
// end.
TEST_F(MarbuildTest, RunHoldsItsTreeAndItsLogWhileItBuilds) {
  PutFile(fs, "/prog/KPDLL25.DLL");
  PutFile(fs, "/src/Library/Source/RTL/System.pas");
  PutFile(fs, "/src/Library/Source/RC/Curs_OS2.RC");
  test_support::MakeDirs(fs, "/src/Bin/");
  test_support::MakeDirs(fs, "/src/Compiler/");
  std::vector<std::string> held_in_compile;
  libraries.on_invoke = [&](const std::string&, KpCompileParams&) {
    // Keeps what is held at the first library call; later calls leave it alone.
    if (held_in_compile.empty()) held_in_compile = locks.Held();
  };
  console.AddInput("");
  Run({"/src"});
  EXPECT_EQ(held_in_compile, (std::vector<std::string>{"/prog/MARBUILD.LOG", "/src"}));
  // The locks live in RunMarbuild's own RunLocks, so they are gone once it has returned.
  EXPECT_EQ(locks.Held(), std::vector<std::string>{});
}

// With --log the lock is on the log given: the program folder's log may be
// in use meanwhile.
TEST_F(MarbuildTest, LogGivenWithTheOptionIsTheOneLocked) {
  PutFile(fs, "/src/Library/Source/RTL/System.pas");
  test_support::MakeDirs(fs, "/tmp/");
  locks.HoldElsewhere("/prog/MARBUILD.LOG", 4711);
  console.AddInput("");
  EXPECT_EQ(Run({"--log", "/tmp/own.log", "/src", "-os2x"}), 1);  // a short run
  EXPECT_EQ(console.Row(10), "Error: The OS \"-OS2X\" is unknown.");
  EXPECT_EQ(
      test_support::LogRecords(fs, "/tmp/own.log"),
      (std::vector<std::string>{"Log gestartet: /tmp/own.log", "Log gestoppt: /tmp/own.log"}));

  // Now the named log itself is held, and the same option is refused. The first run has already
  // put its reason into errors, so only the last line is looked at.
  locks.HoldElsewhere("/tmp/own.log", 4712);
  console.AddInput("");
  EXPECT_EQ(Run({"--log", "/tmp/own.log", "/src"}), 1);
  EXPECT_EQ(errors.lines().back(),
            "marbuild: /tmp/own.log: in use by another marbuild (process 4712)");
}

struct RefusedRunCase {
  const char* name;
  const char* held;  // by another run
  const char* line;
};

// The tree is locked as /src, without the slash at the end, while the message shows the root as
// /src/. Change one without the other and the case no longer tests what it should.
const RefusedRunCase kRefusedRuns[] = {
    {"TreeInUse", "/src", "marbuild: /src/: in use by another marbuild (process 4711)"},
    {"LogInUse", "/prog/MARBUILD.LOG",
     "marbuild: /prog/MARBUILD.LOG: in use by another marbuild (process 4711)"},
};

class RefusedRunTest : public MarbuildTest, public testing::WithParamInterface<RefusedRunCase> {};

// A run that finds its tree or its log held by another run reads as a failed
// build, says why on standard error and touches nothing: no log, no library,
// no folder.
TEST_P(RefusedRunTest, ReadsAsAFailedBuildAndTouchesNothing) {
  PutFile(fs, "/src/Library/Source/RTL/System.pas");
  PutFile(fs, kLogFile, "the other run\r\n");
  // Forgets the writes of the set-up above, so that the operations checked later are those of the
  // run alone.
  fs.ClearOperations();
  locks.HoldElsewhere(GetParam().held, 4711);
  console.AddInput("");

  EXPECT_EQ(Run({"/src"}), 1);
  EXPECT_EQ(console.Row(1), "QXOrvel Marbuild Version 1.0  for OS/2");
  // The rows between the banner and the verdict stay empty because Build returns before BuildAll
  // has shown anything.
  for (int row = 4; row <= 10; ++row) EXPECT_EQ(console.Row(row), "") << "row " << row;
  EXPECT_EQ(console.Row(11), "QXOrvel not generated");
  EXPECT_EQ(console.pending_input(), 0u);  // the wait for Enter, as after any build
  EXPECT_EQ(errors.lines(), std::vector<std::string>{GetParam().line});
  EXPECT_EQ(fs.operations(), std::vector<std::string>{});
  EXPECT_EQ(test_support::GetFile(fs, kLogFile), "the other run\r\n");
  EXPECT_TRUE(libraries.loaded.empty());
  // Locks held elsewhere are not in this list. It must be empty in both cases, so a lock the run
  // did get before it was refused has to be given back.
  EXPECT_EQ(locks.Held(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Marbuild, RefusedRunTest, testing::ValuesIn(kRefusedRuns),
                         [](const testing::TestParamInfo<RefusedRunCase>& info) {
                           // Becomes part of the test's name, so googletest wants it unique and
                           // made of letters, digits and underscores.
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace build
