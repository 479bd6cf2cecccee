// The interruption of a run by SIGINT, SIGTERM or SIGHUP.
//
// The programs never handle these signals in a signal handler: they are
// blocked in every thread, and one small thread accepts them. It records the
// first one, runs the program's "on interrupt" action on its own, ordinary
// thread (so that action may take locks), and wakes whatever waits for the
// interruption. The main thread looks at the interruption at its check points,
// cleans up and then ends the process by the signal, so a shell sees the
// program killed by it (exit status 128 + the signal number).
#pragma once

#include <signal.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace platform {

// What the programs ask at their check points; tests hand in their own.
class Interruption {
 public:
  virtual ~Interruption() = default;
  // The signal that interrupted the run; 0 while none has.
  virtual int Signal() const = 0;
  bool Interrupted() const { return Signal() != 0; }
  // What to run when the run is interrupted while it is set, such as asking a
  // running compiler library to stop; an empty action sets none. Once this
  // returns, the action set before is neither running nor run any more.
  // This one runs no action: interruptions made by hand are only looked at.
  virtual void SetStopAction(std::function<void()> /*action*/) {}
};

// True when `interruption` is given and the run was interrupted.
inline bool IsInterrupted(const Interruption* interruption) {
  return interruption != nullptr && interruption->Interrupted();
}

// 128 + the signal number: the exit code of a program ended by the signal.
inline constexpr int ExitCodeForSignal(int signal_number) { return 128 + signal_number; }

// "SIGINT", "SIGTERM", "SIGHUP"; "signal N" for a number without a name.
std::string SignalName(int signal_number);

// The real interruption, from the signals of the process. One per process.
class SignalInterruption final : public Interruption {
 public:
  // Blocks SIGINT, SIGTERM and SIGHUP in the calling thread, which every
  // thread started afterwards inherits, and starts the thread that accepts
  // them. Make it first in main, before any other thread exists. Throws
  // std::system_error when that cannot be done.
  SignalInterruption();
  // Stops the thread and gives the calling thread its earlier signal mask.
  ~SignalInterruption() override;
  SignalInterruption(const SignalInterruption&) = delete;
  SignalInterruption& operator=(const SignalInterruption&) = delete;

  int Signal() const override { return signal_.load(); }

  // The action runs on the accepting thread, once, right after the first
  // signal was recorded; it must not wait for the main thread. Later
  // signals are taken and ignored: the run is stopping already. An action
  // that is running holds up the next SetStopAction until it is done.
  void SetStopAction(std::function<void()> action) override;

  // A descriptor that polls readable from the first signal on (never read
  // it), so that a wait for input can be woken.
  int WakeDescriptor() const { return wake_fd_; }

  // Writes "PROGRAM: interrupted by SIGNAL" on standard error and ends the
  // process by the recorded signal: the default action is restored, the
  // signal unblocked and raised. Call it only once the run was interrupted,
  // after the cleanup; it falls back to _exit(128 + the signal number).
  [[noreturn]] void EndProcess(std::string_view program);

 private:
  void Accept();
  void Stop();

  std::atomic<int> signal_{0};
  int signal_fd_ = -1;
  int wake_fd_ = -1;
  int stop_fd_ = -1;
  sigset_t previous_mask_;
  std::mutex action_mutex_;
  std::function<void()> stop_action_;
  std::thread acceptor_;
};

}  // namespace platform
