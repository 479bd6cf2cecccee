// GuardedCall: a fatal signal inside the call jumps back here with
// siglongjmp. The handlers run on an alternate stack, so a call that broke
// its own stack can still be left. The frames between the fault and this
// function are abandoned, as an error inside a library entry abandons them
// on the original system.
#include <setjmp.h>
#include <signal.h>
#include <string.h>

#include <exception>
#include <string>
#include <vector>

#include "platform/module.h"

namespace platform {
namespace {

constexpr int kGuardedSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr size_t kSignalCount = sizeof kGuardedSignals / sizeof kGuardedSignals[0];
constexpr size_t kAltStackSize = 256 * 1024;

// The innermost guarded call's jump target; the calls are made on one
// thread, a nested call saves and restores the outer one's.
sigjmp_buf* active_jump = nullptr;
volatile sig_atomic_t caught_signal = 0;

extern "C" void OnFatalSignal(int signal_number) {
  caught_signal = signal_number;
  if (active_jump != nullptr) siglongjmp(*active_jump, 1);
  // Not inside a guarded call (cannot normally happen: the handler is only
  // installed during one): die of the signal as without us.
  ::signal(signal_number, SIG_DFL);
  raise(signal_number);
}

std::string SignalDescription(int signal_number) {
  const char* name = sigabbrev_np(signal_number);
  return std::string("signal ") + std::to_string(signal_number) +
         (name != nullptr ? std::string(" (SIG") + name + ")" : std::string());
}

// Installs the handlers and the alternate stack for its lifetime and puts
// back what was there before.
class SignalGuard {
 public:
  SignalGuard() : stack_(kAltStackSize) {
    stack_t alternate{};
    alternate.ss_sp = stack_.data();
    alternate.ss_size = stack_.size();
    alternate.ss_flags = 0;
    stack_installed_ = sigaltstack(&alternate, &previous_stack_) == 0;

    struct sigaction action {};
    action.sa_handler = OnFatalSignal;
    sigemptyset(&action.sa_mask);
    // SA_NODEFER: the signal is not left blocked after the jump even if the
    // mask were not restored; siglongjmp restores it anyway.
    action.sa_flags = SA_ONSTACK | SA_NODEFER;
    for (size_t i = 0; i < kSignalCount; ++i) {
      sigaction(kGuardedSignals[i], &action, &previous_actions_[i]);
    }
  }

  ~SignalGuard() {
    for (size_t i = 0; i < kSignalCount; ++i) {
      sigaction(kGuardedSignals[i], &previous_actions_[i], nullptr);
    }
    if (stack_installed_) {
      // A previous stack that was disabled comes back disabled.
      sigaltstack(&previous_stack_, nullptr);
    }
  }

  SignalGuard(const SignalGuard&) = delete;
  SignalGuard& operator=(const SignalGuard&) = delete;

 private:
  std::vector<char> stack_;
  stack_t previous_stack_{};
  bool stack_installed_ = false;
  struct sigaction previous_actions_[kSignalCount] {};
};

// Runs the call and catches what it throws. Kept apart from the jump target
// so that no object with a destructor lives in the frame that sigsetjmp saves.
bool RunCatching(const std::function<void()>& call, std::string* error) {
  try {
    call();
    return true;
  } catch (const std::exception& e) {
    *error = e.what();
  } catch (...) {
    *error = "unknown exception";
  }
  return false;
}

}  // namespace

bool GuardedCall(const std::function<void()>& call, std::string* error) {
  SignalGuard guard;
  sigjmp_buf jump;
  sigjmp_buf* const outer = active_jump;
  std::string failure;
  volatile bool returned = false;
  if (sigsetjmp(jump, /*savemask=*/1) == 0) {
    active_jump = &jump;
    caught_signal = 0;
    returned = RunCatching(call, &failure);
  } else {
    failure = SignalDescription(caught_signal);
  }
  active_jump = outer;
  if (!returned && error != nullptr) *error = failure;
  return returned;
}

}  // namespace platform
