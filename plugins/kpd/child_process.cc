#include "kpd/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "common/text_util.h"

namespace qxkpd {
namespace {

std::mutex child_mutex;
pid_t running_child = 0;  // the guard (see RunGuard), also its process group; 0 when none runs
bool stop_requested = false;

bool IsExecutableFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

void CloseBoth(int fds[2]) {
  close(fds[0]);
  close(fds[1]);
}

// Everything the guard and the program need, made ready before the fork:
// between fork and exec only async-signal-safe calls are made.
struct ChildSetup {
  char* const* argv;
  char* const* envp;
  const char* work_dir;
  int out_fd;
  int null_fd;
  int report_fd;  // an exec error goes here as errno
  int status_fd;  // the program's wait status goes here
  pid_t host;     // the process that calls RunChild
  int kept[7];    // the descriptors the guard keeps, in ascending order
};

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};

void Report(int fd, int value) {
  ssize_t ignored = write(fd, &value, sizeof value);
  (void)ignored;
}

// Closes every descriptor the guard inherited but the standard ones and
// those it passes on or writes to, so the program gets no file of the host.
void CloseInherited(const ChildSetup& setup) {
  unsigned int from = 0;
  for (int fd : setup.kept) {
    if (fd < 0) continue;
    const unsigned int at = static_cast<unsigned int>(fd);
    if (at > from) close_range(from, at - 1, 0);
    if (at + 1 > from) from = at + 1;
  }
  close_range(from, ~0U, 0);
}

// Sets the host's signal handlers back to the default: the program unblocks
// its signals before its exec, and no handler of the host may run there.
// SIGCHLD is taken as it comes (a host that ignores it would hide the
// program's status); what is ignored stays ignored, as across a fork and exec.
void DropHandlers() {
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    if (signal_number == SIGKILL || signal_number == SIGSTOP) continue;
    struct sigaction old {};
    if (sigaction(signal_number, nullptr, &old) != 0) continue;
    if (signal_number == SIGCHLD || (old.sa_handler != SIG_DFL && old.sa_handler != SIG_IGN)) {
      struct sigaction fallback {};
      fallback.sa_handler = SIG_DFL;
      sigemptyset(&fallback.sa_mask);
      sigaction(signal_number, &fallback, nullptr);
    }
  }
}

bool StopPending() {
  sigset_t pending;
  sigemptyset(&pending);
  sigpending(&pending);
  for (int signal_number : kStopSignals) {
    if (sigismember(&pending, signal_number) == 1) return true;
  }
  return false;
}

// Puts `fd` at `at` for the program; one that is there already only loses
// its close-on-exec.
int PlaceDescriptor(int fd, int at) {
  if (fd == at) return fcntl(fd, F_SETFD, 0);
  return dup2(fd, at) < 0 ? -1 : 0;
}

// The program itself, in a process group of its own (so a stop reaches the
// compiler and linker that fpc starts), and ended by the kernel when its
// guard dies. It starts with no signal blocked.
[[noreturn]] void ExecProgram(const ChildSetup& setup, pid_t guard) {
  setpgid(0, 0);
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != guard) _exit(127);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  int error = 0;
  if (chdir(setup.work_dir) != 0 || PlaceDescriptor(setup.null_fd, STDIN_FILENO) != 0 ||
      PlaceDescriptor(setup.out_fd, STDOUT_FILENO) != 0 ||
      PlaceDescriptor(setup.out_fd, STDERR_FILENO) != 0) {
    error = errno;
  } else {
    execve(setup.argv[0], setup.argv, setup.envp);
    error = errno;
  }
  Report(setup.report_fd, error);
  _exit(127);
}

// The guard: a small process between the host and the program. fpc is a
// driver that runs the real compiler as a child of its own, which a
// parent-death signal on fpc alone would leave running; the guard instead
// ends the program's whole process group when the host dies (the kernel
// tells it with SIGTERM) or when the compile is stopped. As the subreaper of
// everything the program starts, it reaps all of it before it ends, and it
// hands the program's wait status to the host. It runs with every signal
// blocked (the host blocked them for the fork) and takes a stop by waiting
// for it, so no handler ever runs in it.
[[noreturn]] void RunGuard(const ChildSetup& setup) {
  CloseInherited(setup);
  setpgid(0, 0);
  DropHandlers();
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  // The host died before the line above, or the run was stopped before the
  // program began.
  if (getppid() != setup.host || StopPending()) _exit(127);
  prctl(PR_SET_CHILD_SUBREAPER, 1);

  const pid_t guard = getpid();
  const pid_t program = fork();
  if (program == 0) ExecProgram(setup, guard);
  if (program < 0) {
    Report(setup.report_fd, errno);
    _exit(127);
  }
  setpgid(program, program);  // both set it, so a stop right away reaches it
  close(setup.out_fd);
  close(setup.null_fd);
  close(setup.report_fd);

  // Once the program has ended, but before it is reaped (so that its id, and
  // with it the group's, cannot be taken by another process), whatever is
  // left of its group is ended. A stop meanwhile ends the group at once.
  sigset_t awaited;
  sigemptyset(&awaited);
  for (int signal_number : kStopSignals) sigaddset(&awaited, signal_number);
  sigaddset(&awaited, SIGCHLD);
  for (;;) {
    siginfo_t ended{};
    if (waitid(P_PID, program, &ended, WEXITED | WNOHANG | WNOWAIT) != 0 ||
        ended.si_pid == program) {
      break;
    }
    const int taken = sigtimedwait(&awaited, nullptr, nullptr);
    if (taken > 0 && taken != SIGCHLD) kill(-program, SIGKILL);
  }
  kill(-program, SIGKILL);
  int status = 0;
  pid_t reaped;
  do {
    reaped = waitpid(program, &status, 0);
  } while (reaped < 0 && errno == EINTR);
  // What the program started comes to the guard as its subreaper.
  for (;;) {
    if (waitpid(-1, nullptr, 0) > 0) continue;
    if (errno != EINTR) break;
  }
  if (reaped != program) _exit(127);  // no status to hand on: no success either
  Report(setup.status_fd, status);
  _exit(0);
}

}  // namespace

std::optional<std::string> FindProgram(const std::string& name) {
  if (name.empty()) return std::nullopt;
  if (name.find('/') != std::string::npos) {
    if (IsExecutableFile(name)) return name;
    return std::nullopt;
  }
  const char* path = std::getenv("PATH");
  for (const std::string& dir : kpplugin::SplitList(std::string(path ? path : ""), ':')) {
    std::string candidate = kpplugin::JoinPath(dir, name);
    if (IsExecutableFile(candidate)) return candidate;
  }
  return std::nullopt;
}

ChildOutcome RunChild(const std::vector<std::string>& argv, const std::string& work_dir,
                      const std::vector<std::string>& environment,
                      const std::function<void(std::string_view)>& on_line) {
  ChildOutcome outcome;
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);

  int out_pipe[2];
  int report_pipe[2];
  int status_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0) {
    outcome.start_error = std::strerror(errno);
    return outcome;
  }
  if (pipe2(report_pipe, O_CLOEXEC) != 0) {
    outcome.start_error = std::strerror(errno);
    CloseBoth(out_pipe);
    return outcome;
  }
  if (pipe2(status_pipe, O_CLOEXEC) != 0) {
    outcome.start_error = std::strerror(errno);
    CloseBoth(out_pipe);
    CloseBoth(report_pipe);
    return outcome;
  }
  int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (null_fd < 0) {
    outcome.start_error = std::strerror(errno);
    CloseBoth(out_pipe);
    CloseBoth(report_pipe);
    CloseBoth(status_pipe);
    return outcome;
  }
  ChildSetup setup = {args.data(),    envp.data(),    work_dir.c_str(), out_pipe[1], null_fd,
                      report_pipe[1], status_pipe[1], getpid(),         {}};
  const int kept[] = {STDIN_FILENO, STDOUT_FILENO,  STDERR_FILENO, out_pipe[1],
                      null_fd,      report_pipe[1], status_pipe[1]};
  std::copy(std::begin(kept), std::end(kept), std::begin(setup.kept));
  std::sort(std::begin(setup.kept), std::end(setup.kept));

  pid_t pid;
  {
    std::lock_guard<std::mutex> lock(child_mutex);
    if (stop_requested) {
      pid = -1;
      outcome.broken = true;
      outcome.start_error = "the compile was stopped";
    } else {
      // The guard starts with every signal blocked: none of the host's
      // handlers may run there.
      sigset_t all;
      sigset_t host_mask;
      sigfillset(&all);
      pthread_sigmask(SIG_SETMASK, &all, &host_mask);
      pid = fork();
      if (pid == 0) RunGuard(setup);
      const int fork_error = errno;
      pthread_sigmask(SIG_SETMASK, &host_mask, nullptr);
      if (pid < 0) outcome.start_error = std::strerror(fork_error);
      if (pid > 0) {
        // Both processes set the group, so a stop right after the fork reaches it.
        setpgid(pid, pid);
        running_child = pid;
      }
    }
  }
  close(out_pipe[1]);
  close(report_pipe[1]);
  close(status_pipe[1]);
  close(null_fd);
  if (pid < 0) {
    close(out_pipe[0]);
    close(report_pipe[0]);
    close(status_pipe[0]);
    return outcome;
  }
  int exec_error = 0;
  ssize_t got;
  do {
    got = read(report_pipe[0], &exec_error, sizeof exec_error);
  } while (got < 0 && errno == EINTR);
  close(report_pipe[0]);

  std::string pending;
  char buf[4096];
  for (;;) {
    ssize_t n = read(out_pipe[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    pending.append(buf, static_cast<std::size_t>(n));
    std::size_t start = 0;
    for (std::size_t nl; (nl = pending.find('\n', start)) != std::string::npos; start = nl + 1) {
      on_line(std::string_view(pending).substr(start, nl - start));
    }
    pending.erase(0, start);
  }
  if (!pending.empty()) on_line(pending);
  close(out_pipe[0]);

  {
    // Cleared before the child is reaped, so a stop can never hit a reused process id.
    std::lock_guard<std::mutex> lock(child_mutex);
    running_child = 0;
    outcome.broken = stop_requested;
  }
  int guard_status = 0;
  pid_t reaped;
  do {
    reaped = waitpid(pid, &guard_status, 0);
  } while (reaped < 0 && errno == EINTR);
  const int wait_errno = errno;
  int status = 0;
  ssize_t status_got;
  do {
    status_got = read(status_pipe[0], &status, sizeof status);
  } while (status_got < 0 && errno == EINTR);
  close(status_pipe[0]);
  if (got == static_cast<ssize_t>(sizeof exec_error)) {
    outcome.start_error = std::strerror(exec_error);
    return outcome;
  }
  outcome.started = true;
  if (reaped != pid) {
    // Without its status (SIGCHLD ignored by the host) success cannot be assumed.
    outcome.wait_error = std::strerror(wait_errno);
    return outcome;
  }
  // A guard that ended before it learned the program's status (stopped, or
  // killed from outside) stands for the program.
  if (status_got != static_cast<ssize_t>(sizeof status)) status = guard_status;
  if (WIFEXITED(status)) {
    outcome.exited = true;
    outcome.exit_status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    outcome.signal = WTERMSIG(status);
  }
  return outcome;
}

void StopRunningChild() {
  std::lock_guard<std::mutex> lock(child_mutex);
  stop_requested = true;
  if (running_child > 0) kill(-running_child, SIGTERM);
}

void ClearStopRequest() {
  std::lock_guard<std::mutex> lock(child_mutex);
  stop_requested = false;
}

}  // namespace qxkpd
