/*
 * Turns SIGINT, SIGTERM and SIGHUP into something a program can wait for. The constructor blocks
 * them, so they stay pending until the acceptor thread reads them from a signalfd. The first one
 * is stored in signal_, makes wake_fd_ readable and runs the stop action; EndProcess later ends
 * the process by that same signal. Threads inherit the mask of their creator, so the object has to
 * exist before other threads start.
 */
#include "platform/interruption.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

#include "platform/error_output.h"

namespace platform {
namespace {

sigset_t InterruptSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

void Notify(int fd) {
  const uint64_t one = 1;
  while (write(fd, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

// A descriptor of ours must not take the place of a closed standard stream,
// or a read of standard input would read it.
int AboveStandardStreams(int fd) {
  if (fd < 0 || fd > STDERR_FILENO) return fd;
  // Takes the lowest free descriptor from 3 up; errno is kept across close because the constructor
  // reports it.
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  const int reason = errno;
  close(fd);
  errno = reason;
  return moved;
}

[[noreturn]] void ThrowSystemError(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

std::string SignalName(int signal_number) {
  const char* name = sigabbrev_np(signal_number);
  if (name == nullptr) return "signal " + std::to_string(signal_number);
  return std::string("SIG") + name;
}

SignalInterruption::SignalInterruption() {
  const sigset_t signals = InterruptSignals();
  const int error = pthread_sigmask(SIG_BLOCK, &signals, &previous_mask_);
  // pthread_sigmask returns its error instead of setting errno, which ThrowSystemError reads.
  if (error != 0) {
    errno = error;
    ThrowSystemError("cannot block the interrupt signals");
  }
  signal_fd_ = AboveStandardStreams(signalfd(-1, &signals, SFD_CLOEXEC));
  wake_fd_ = AboveStandardStreams(eventfd(0, EFD_CLOEXEC));
  stop_fd_ = AboveStandardStreams(eventfd(0, EFD_CLOEXEC));
  if (signal_fd_ < 0 || wake_fd_ < 0 || stop_fd_ < 0) {
    const int reason = errno;
    for (int fd : {signal_fd_, wake_fd_, stop_fd_}) {
      if (fd >= 0) close(fd);
    }
    pthread_sigmask(SIG_SETMASK, &previous_mask_, nullptr);
    errno = reason;
    ThrowSystemError("cannot watch the interrupt signals");
  }
  acceptor_ = std::thread([this] { Accept(); });
}

SignalInterruption::~SignalInterruption() {
  Stop();
  close(signal_fd_);
  close(wake_fd_);
  close(stop_fd_);
  pthread_sigmask(SIG_SETMASK, &previous_mask_, nullptr);
}

void SignalInterruption::Stop() {
  // A second call does nothing, so the destructor may follow EndProcess. The join waits for a
  // running stop action, which therefore must not call Stop itself.
  if (!acceptor_.joinable()) return;
  Notify(stop_fd_);
  acceptor_.join();
}

void SignalInterruption::SetStopAction(std::function<void()> action) {
  const std::lock_guard<std::mutex> lock(action_mutex_);
  stop_action_ = std::move(action);
}

void SignalInterruption::Accept() {
  for (;;) {
    pollfd fds[2] = {{signal_fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    if ((fds[0].revents & POLLIN) == 0) continue;
    signalfd_siginfo info;
    const ssize_t got = read(signal_fd_, &info, sizeof info);
    if (got != static_cast<ssize_t>(sizeof info)) continue;
    int none = 0;
    // Only the first signal counts: after SIGINT, a SIGTERM is read and dropped. The number is
    // stored before the notification, so whoever wakes finds it set.
    if (!signal_.compare_exchange_strong(none, static_cast<int>(info.ssi_signo))) continue;
    Notify(wake_fd_);
    // Held while the action runs, so an action that calls SetStopAction would deadlock.
    const std::lock_guard<std::mutex> lock(action_mutex_);
    if (stop_action_) stop_action_();
  }
}

void SignalInterruption::EndProcess(std::string_view program) {
  const int signal_number = Signal();
  if (signal_number == 0) _exit(1);  // not interrupted: nothing to end by
  StandardErrorOutput().WriteLine(
      ReasonLine(program, "interrupted by " + SignalName(signal_number), ""));
  Stop();
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(signal_number, &default_action, nullptr);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, signal_number);
  // A blocked signal would merely stay pending after raise. With the default action restored
  // first, unblocking lets it end the process, and the parent sees a death by signal.
  pthread_sigmask(SIG_UNBLOCK, &just_this, nullptr);
  raise(signal_number);
  _exit(ExitCodeForSignal(signal_number));
}

}  // namespace platform
