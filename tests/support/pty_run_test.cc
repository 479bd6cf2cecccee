/*
 * Starts small programs, nearly always /bin/sh scripts, and compares the exact bytes, exit codes
 * and signals that the runners report. Terminal output is compared raw, so the expected texts hold
 * the echo of typed input and "\r\n"; two tests also replay it through VtScreen to check what a
 * person would see. Tests that depend on a hanging program set a guard of 1 s, so that they end
 * soon. The PipedProgram tests go step by step instead, waiting for output before they act on it.
 */
#include "support/pty_run.h"

#include <signal.h>

#include <string>

#include <gtest/gtest.h>

#include "support/fault_report.h"
#include "support/temp_dir.h"
#include "support/vt_screen.h"

namespace test_support {
namespace {

namespace fault_area = test_support::fault_area;

std::vector<std::string> Shell(const std::string& script) { return {"/bin/sh", "-c", script}; }

TEST(RunOnPtyTest, ProgramSeesATerminalOfTheStandardSize) {
  // The && chain prints only when descriptors 0 and 1 are both terminals. ${NO_COLOR-none} gives
  // "none" only for an unset variable; one set to an empty text would leave a blank there.
  PtyResult result =
      RunOnPty(Shell("test -t 0 && test -t 1 && echo \"tty $TERM $(stty size) ${NO_COLOR-none}\""),
               "", {{"EXTRA", "1"}}, "");
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.output, "tty xterm 25 80 none\r\n");  // "\n" arrives as "\r\n"
}

TEST(RunOnPtyTest, EnvironmentWorkingDirectoryAndExitCode) {
  TempDir temp;
  PtyResult result = RunOnPty(Shell("printf '%s %s' \"$GREETING\" \"$(pwd)\"; exit 3"), "",
                              {{"GREETING", "hello"}, {"NO_COLOR", "1"}}, temp.path());
  EXPECT_EQ(result.exit_code, 3);
  EXPECT_EQ(result.output, "hello " + temp.path());
}

TEST(RunOnPtyTest, TypedAheadInputIsEchoedAndRead) {
  // Both lines are already in the terminal when the shell reads, so both echoes stand before its
  // own output.
  PtyResult result =
      RunOnPty(Shell("read a; read b; printf '[%s|%s]' \"$a\" \"$b\""), "one\ntwo\n", {}, "");
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.output, "one\r\ntwo\r\n[one|two]");
}

TEST(RunOnPtyTest, InputFedWhenReadingEchoesAfterEachPrompt) {
  PtyOptions options;
  options.feed_when_reading = true;
  PtyResult result =
      RunOnPty(Shell("printf 'A? '; read a; printf 'B? '; read b; printf '[%s|%s]' \"$a\" \"$b\""),
               "one\ntwo\n", {}, "", options);
  EXPECT_EQ(result.exit_code, 0);
  // Each echo follows its prompt. With the input typed ahead, the echoes could come before "A? ".
  EXPECT_EQ(result.output, "A? one\r\nB? two\r\n[one|two]");
  VtScreen screen;
  screen.Feed(result.output);
  EXPECT_EQ(screen.Row(1), "A? one");
  EXPECT_EQ(screen.Row(2), "B? two");
  EXPECT_EQ(screen.Row(3), "[one|two]");
}

TEST(RunOnPtyTest, EndOfInputReachesTheProgram) {
  for (bool feed : {false, true}) {
    SCOPED_TRACE(feed ? "fed when reading" : "typed ahead");
    PtyOptions options;
    options.send_eof = true;
    options.feed_when_reading = feed;
    // The echo after || runs only when the second read fails, which is how the shell reports end
    // of input. The output is searched, not compared whole, because the terminal may also echo
    // something for ^D.
    PtyResult result =
        RunOnPty(Shell("read a; read b || echo \"eof after $a\""), "first\n", {}, "", options);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_NE(result.output.find("eof after first"), std::string::npos) << result.output;
  }
}

TEST(RunOnPtyTest, ColoursAndPositionsReachTheScreen) {
  // The sequence ESC [10;3H names row 10, column 3, so row 10 starts with two blanks. ColorAt
  // takes the column first, hence (3, 10).
  PtyResult result = RunOnPty(
      Shell("printf '\\033[H\\033[2J\\033[97mtop\\033[10;3H\\033[91mred\\033[39m'"), "", {}, "");
  VtScreen screen;
  screen.Feed(result.output);
  EXPECT_EQ(screen.Row(1), "top");
  EXPECT_EQ(screen.ColorAt(1, 1), 97);
  EXPECT_EQ(screen.Row(10), "  red");
  EXPECT_EQ(screen.ColorAt(3, 10), 91);
}

TEST(RunOnPtyTest, HangGuardKillsAProgramThatNeverEnds) {
  PtyOptions options;
  options.timeout_seconds = 1;
  // Neither a line nor ^D is sent, so the read can end only through the guard.
  PtyResult result = RunOnPty(Shell("read never"), "", {}, "", options);
  EXPECT_TRUE(result.timed_out);
  EXPECT_EQ(result.signal, SIGKILL);
  EXPECT_EQ(result.exit_code, -1);
  ReportFault(fault_area::kTestSupport, "a program that hangs on a terminal",
              "a shell that reads a line that never comes, under a hang guard of 1 s",
              Held(result.timed_out, "timed out") + ", " + Ending(result));
}

TEST(RunOnPtyTest, MissingProgramEndsWith127) {
  // A program that cannot be started shows up as exit code 127, the shell's code for a command not
  // found, and not as an exception.
  PtyResult result = RunOnPty({"/nonexistent/program"}, "", {}, "");
  EXPECT_EQ(result.exit_code, 127);
}

TEST(RunPipedTest, CapturesBothStreamsAndFeedsInput) {
  PipedResult result =
      RunPiped(Shell("test -t 1 || echo notty; read a; echo \"got $a\"; echo oops >&2; exit 2"),
               "line\n", {{"X", "1"}}, "");
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_EQ(result.out, "notty\ngot line\n");
  EXPECT_EQ(result.err, "oops\n");
}

TEST(RunPipedTest, InputEndsAfterTheGivenText) {
  PipedResult result = RunPiped(Shell("read a; read b || echo \"eof after $a\""), "x\n", {}, "");
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.out, "eof after x\n");
}

// A second read finds no end of input: it waits, and the hang guard ends it.
TEST(RunPipedTest, HeldStandardInputStaysOpenAfterTheInput) {
  PipedOptions options;
  options.hold_stdin_open = true;
  options.timeout_seconds = 1;
  // The ";" runs the last echo even after a failed read, so "never" would appear if the second
  // read met end of input.
  PipedResult result =
      RunPiped(Shell("read a; echo \"got $a\"; read b; echo never"), "x\n", {}, "", options);
  EXPECT_TRUE(result.timed_out);
  EXPECT_EQ(result.out, "got x\n");
}

TEST(RunPipedTest, ClosedStandardInput) {
  PipedOptions options;
  options.close_stdin = true;
  // $$ is the shell's own process id, so the script looks for its own descriptor 0.
  PipedResult result =
      RunPiped(Shell("if [ -e /proc/$$/fd/0 ]; then echo open; else echo closed; fi"), "ignored\n",
               {}, "", options);
  EXPECT_EQ(result.out, "closed\n");
}

TEST(RunPipedTest, ProgramThatIgnoresItsInputDoesNotHurtTheRunner) {
  // 1 << 20 is 1048576 bytes, more than a pipe holds by default, so input is left over when the
  // shell exits. Writing to a pipe without a reader raises SIGPIPE, which would by default end the
  // test process.
  PipedResult result = RunPiped(Shell("exit 0"), std::string(1 << 20, 'x'), {}, "");
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_FALSE(result.timed_out);
}

TEST(RunPipedTest, HangGuardKillsAProgramThatNeverEnds) {
  PipedOptions options;
  options.timeout_seconds = 1;
  // With exec, sleep takes the place of the shell, so the kill hits it directly. A sleep left
  // behind as a child could keep the output pipes open.
  PipedResult result = RunPiped(Shell("exec sleep 100"), "", {}, "", options);
  EXPECT_TRUE(result.timed_out);
  EXPECT_EQ(result.signal, SIGKILL);
  ReportFault(fault_area::kTestSupport, "a program that hangs on pipes",
              "sleep 100 under a hang guard of 1 s",
              Held(result.timed_out, "timed out") + ", " + Ending(result));
}

// Input handed over while the program runs, one answer after the output it
// answers, and the program's own process id.
TEST(PipedProgramTest, TalksToARunningProgram) {
  PipedProgram program(Shell("echo \"pid $$\"; read a; echo \"got $a\"; read b; echo \"end $b\""),
                       {}, "");
  const std::string pid_line = "pid " + std::to_string(program.pid()) + "\n";
  // The whole line is compared, so a partly received line just keeps the wait going.
  ASSERT_TRUE(program.WaitUntil([&] { return program.out() == pid_line; }));
  program.Write("one\n");
  ASSERT_TRUE(program.WaitUntil([&] { return program.out() == pid_line + "got one\n"; }));
  program.Write("two\n");
  // Write only queues "two\n"; Finish has to hand it over before it closes the input, or "end two"
  // would be missing.
  const PipedResult result = program.Finish();
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.out, pid_line + "got one\nend two\n");
}

TEST(PipedProgramTest, WaitIsFalseWhenTheProgramEndsFirst) {
  PipedProgram program(Shell("echo other; echo oops >&2; exit 4"), {}, "");
  // This condition can't hold, so false means an ended program or a timeout; Ended() then tells
  // which. Finish must still give the exit code and output of a program reaped earlier.
  EXPECT_FALSE(program.WaitUntil([] { return false; }));
  EXPECT_TRUE(program.Ended());
  const PipedResult result = program.Finish();
  EXPECT_EQ(result.exit_code, 4);
  EXPECT_EQ(result.out, "other\n");
  EXPECT_EQ(result.err, "oops\n");
}

TEST(PipedProgramTest, ProgramStillRunningIsEndedWithTheObject) {
  // Declared outside the block, because the process is checked again after the object is gone.
  pid_t pid = 0;
  {
    PipedProgram program(Shell("echo started; exec sleep 100"), {}, "");
    ASSERT_TRUE(program.WaitUntil([&] { return program.out() == "started\n"; }));
    pid = program.pid();
    EXPECT_EQ(kill(pid, 0), 0);
  }
  // Signal 0 only asks whether the process exists. It still succeeds for a killed process that was
  // not waited for, so a failure here shows the reaping too.
  EXPECT_NE(kill(pid, 0), 0);  // killed and reaped
}

}  // namespace
}  // namespace test_support
