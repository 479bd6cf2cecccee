/*
 * Sends real signals to the test process, or to a forked child, and checks what SignalInterruption
 * and the input buffer built on it make of them. A signal arrives on another thread, so the tests
 * poll with Eventually before they look at the outcome. Each SignalInterruption is made before its
 * signal is sent, because the signal would otherwise end the process. The parameterized tests run
 * once for each of the three signals.
 */
#include "platform/interruption.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "platform/interruptible_input.h"
#include "platform/line_input.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// Polls `condition` for up to ten seconds.
template <typename Condition>
bool Eventually(Condition condition) {
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (Clock::now() >= deadline) return false;
    poll(nullptr, 0, 1);
  }
  return true;
}

bool Readable(int fd) {
  pollfd ready = {fd, POLLIN, 0};
  return poll(&ready, 1, 0) == 1;
}

// Whether the thread waits in poll (the wait of a read that gives way).
bool WaitsInPoll(pid_t thread) {
  // The first field is the number of the system call the thread is blocked in. For a running
  // thread the file holds a word instead, the extraction fails and neither comparison matches.
  std::ifstream in("/proc/self/task/" + std::to_string(thread) + "/syscall");
  long number = -1;
  in >> number;
#ifdef SYS_poll
  // Some architectures have no poll call, only ppoll, hence the guard.
  if (number == SYS_poll) return true;
#endif
  return number == SYS_ppoll;
}

class InterruptionTest : public testing::TestWithParam<int> {};

TEST_P(InterruptionTest, RecordsTheSignalWakesAndRunsTheActionOffTheMainThread) {
  const int signal_number = GetParam();
  SignalInterruption interruption;
  std::atomic<int> actions{0};
  std::atomic<bool> on_main_thread{false};
  const std::thread::id main_thread = std::this_thread::get_id();
  interruption.SetStopAction([&] {
    // Stored before the count goes up, so whoever sees the count at 1 also sees this result.
    on_main_thread = std::this_thread::get_id() == main_thread;
    ++actions;
  });
  EXPECT_EQ(interruption.Signal(), 0);
  EXPECT_FALSE(Readable(interruption.WakeDescriptor()));

  kill(getpid(), signal_number);
  ASSERT_TRUE(Eventually([&] { return actions.load() == 1; }));
  EXPECT_EQ(interruption.Signal(), signal_number);
  EXPECT_TRUE(interruption.Interrupted());
  EXPECT_TRUE(Readable(interruption.WakeDescriptor()));
  EXPECT_FALSE(on_main_thread.load());

  // A second signal is taken (it does not end the process) and changes nothing.
  const int other = signal_number == SIGHUP ? SIGINT : SIGHUP;
  kill(getpid(), other);
  sigset_t pending;
  // The signal stays pending until the accepting thread takes it; only after that do the checks
  // below prove that it changed nothing.
  ASSERT_TRUE(Eventually([&] {
    sigpending(&pending);
    return sigismember(&pending, other) == 0;
  }));
  EXPECT_EQ(interruption.Signal(), signal_number);
  EXPECT_EQ(actions.load(), 1);
}

TEST_P(InterruptionTest, EndProcessEndsItByTheSignalAndSaysSo) {
  const int signal_number = GetParam();
  int err[2];
  ASSERT_EQ(pipe(err), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(err[1], STDERR_FILENO);
    SignalInterruption interruption;
    kill(getpid(), signal_number);
    while (!interruption.Interrupted()) poll(nullptr, 0, 1);
    interruption.EndProcess("prog");
  }
  // The read loop ends only when no write end is open, so the parent must give up its own copy.
  close(err[1]);
  std::string said;
  char buffer[256];
  for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) > 0;) said.append(buffer, n);
  close(err[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Tells a death by the signal from the fallback exit, which would give 128 + the number as an
  // ordinary exit status.
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), signal_number);
  EXPECT_EQ(said, "prog: interrupted by " + SignalName(signal_number) + "\n");
}

TEST_P(InterruptionTest, AWaitingReadEndsAsEndOfInput) {
  int in[2];
  ASSERT_EQ(pipe(in), 0);
  {
    // Made before the reader thread starts, which thus inherits the blocked signals.
    SignalInterruption interruption;
    InterruptibleInputBuffer buffer(in[0], interruption);
    std::istream stream(&buffer);
    ASSERT_EQ(write(in[1], "one\ntwo\n", 8), 8);
    std::string line;
    ASSERT_TRUE(ReadInputLine(stream, &line));
    EXPECT_EQ(line, "one");
    ASSERT_TRUE(ReadInputLine(stream, &line));
    EXPECT_EQ(line, "two");

    std::atomic<pid_t> reader_id{0};
    // Starts as true, so that false can only come from the reader's call.
    bool read = true;
    std::thread reader([&] {
      reader_id = gettid();
      read = ReadInputLine(stream, &line);
    });
    // Kept for a check after the join: an ASSERT here would return with the thread still joinable,
    // which ends the program.
    const bool waited = Eventually([&] { return reader_id != 0 && WaitsInPoll(reader_id); });
    // The write end is still open, so only the interruption can end the read.
    kill(getpid(), GetParam());
    reader.join();
    EXPECT_TRUE(waited);
    EXPECT_FALSE(read);
  }
  close(in[0]);
  close(in[1]);
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptionTest, testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const testing::TestParamInfo<int>& info) {
                           return SignalName(info.param);
                         });

TEST(InterruptibleInputTest, AClosedDescriptorIsEndOfInput) {
  SignalInterruption interruption;
  const int closed = 1000;  // far above what the test opens
  ASSERT_EQ(fcntl(closed, F_GETFD), -1);
  InterruptibleInputBuffer buffer(closed, interruption);
  std::istream stream(&buffer);
  std::string line;
  EXPECT_FALSE(ReadInputLine(stream, &line));
}

TEST(SignalNameTest, NamesTheSignals) {
  EXPECT_EQ(SignalName(SIGINT), "SIGINT");
  EXPECT_EQ(SignalName(SIGTERM), "SIGTERM");
  EXPECT_EQ(SignalName(SIGHUP), "SIGHUP");
  EXPECT_EQ(ExitCodeForSignal(SIGINT), 130);
}

}  // namespace
}  // namespace platform
