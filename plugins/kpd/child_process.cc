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

#include "common/late_release.h"
#include "common/text_util.h"

extern char** environ;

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

// What the processes between fork and exec need, prepared before the fork:
// from there on only async-signal-safe calls are made.
struct ChildSetup {
  char* const* argv;
  const char* work_dir;
  int out_fd;
  int null_fd;
  int report_fd;  // an exec error goes here as errno
  int status_fd;  // the program's wait status goes here
  pid_t host;     // the process that calls RunChild
};

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The guard's view of the program it runs: its process group, once made.
volatile sig_atomic_t guarded_group = 0;
volatile sig_atomic_t guard_stopped = 0;

// Ends the program's group; the guard then reaps what is left of it.
extern "C" void OnGuardStop(int) {
  guard_stopped = 1;
  if (guarded_group > 0) kill(-guarded_group, SIGKILL);
}

void SetStopAction(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  for (int signal_number : kStopSignals) sigaction(signal_number, &action, nullptr);
}

void SetMask(int how, const sigset_t* set) { sigprocmask(how, set, nullptr); }

// Closes every descriptor the guard inherited but the standard ones and
// those it passes on or writes to: the host may hold files that it is about
// to let go, and their last holder is the one that waits on the disk.
void CloseInherited(const ChildSetup& setup) {
  int keep[] = {STDIN_FILENO,  STDOUT_FILENO,   STDERR_FILENO,  setup.out_fd,
                setup.null_fd, setup.report_fd, setup.status_fd};
  std::sort(std::begin(keep), std::end(keep));
  unsigned int from = 0;
  for (int fd : keep) {
    if (fd < 0) continue;
    const unsigned int at = static_cast<unsigned int>(fd);
    if (at > from) close_range(from, at - 1, 0);
    from = std::max(from, at + 1);
  }
  close_range(from, ~0U, 0);
}

void Report(int fd, int value) {
  ssize_t ignored = write(fd, &value, sizeof value);
  (void)ignored;
}

// The program itself, in a process group of its own (so a stop reaches the
// compiler and linker that fpc starts), and ended by the kernel when its
// guard dies.
[[noreturn]] void ExecProgram(const ChildSetup& setup, pid_t guard) {
  setpgid(0, 0);
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != guard) _exit(127);
  SetStopAction(SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  SetMask(SIG_SETMASK, &none);
  int error = 0;
  if (chdir(setup.work_dir) != 0 || dup2(setup.null_fd, 0) < 0 || dup2(setup.out_fd, 1) < 0 ||
      dup2(setup.out_fd, 2) < 0) {
    error = errno;
  } else {
    execve(setup.argv[0], setup.argv, environ);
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
// hands the program's wait status to the host.
[[noreturn]] void RunGuard(const ChildSetup& setup) {
  CloseInherited(setup);
  setpgid(0, 0);
  SetStopAction(OnGuardStop);
  struct sigaction child_action {};
  child_action.sa_handler = SIG_DFL;  // a host that ignores SIGCHLD would hide the status
  sigemptyset(&child_action.sa_mask);
  sigaction(SIGCHLD, &child_action, nullptr);
  sigset_t stops;
  sigemptyset(&stops);
  for (int signal_number : kStopSignals) sigaddset(&stops, signal_number);
  // The host blocks its interrupt signals; here they are taken until the
  // program's group is known, and then at once.
  SetMask(SIG_SETMASK, &stops);
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != setup.host) _exit(127);  // the host died before the line above
  if (guard_stopped) _exit(127);            // stopped before the signals were held back
  prctl(PR_SET_CHILD_SUBREAPER, 1);

  // The guard waits while the program starts, and both make only
  // async-signal-safe calls: the program may share its memory until exec.
  const pid_t guard = getpid();
  const pid_t program = vfork();
  if (program == 0) ExecProgram(setup, guard);
  if (program < 0) {
    Report(setup.report_fd, errno);
    _exit(127);
  }
  setpgid(program, program);  // both set it, so a stop right after the fork reaches it
  guarded_group = program;
  close(setup.out_fd);
  close(setup.null_fd);
  close(setup.report_fd);
  sigset_t none;
  sigemptyset(&none);
  SetMask(SIG_SETMASK, &none);

  // Once the program has ended, but before it is reaped (so that its id, and
  // with it the group's, cannot be taken by another process), whatever is
  // left of its group is ended, and no later stop signal is taken.
  siginfo_t ended;
  while (waitid(P_PID, program, &ended, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
  SetMask(SIG_SETMASK, &stops);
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
  if (reaped == program) Report(setup.status_fd, status);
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
                      const std::function<void(std::string_view)>& on_line) {
  ChildOutcome outcome;
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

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
  const ChildSetup setup = {args.data(),    work_dir.c_str(), out_pipe[1], null_fd,
                            report_pipe[1], status_pipe[1],   getpid()};

  pid_t pid;
  // Until the guard has closed what it inherited (it has when the report
  // pipe ends), no held file is let go: the guard would be its last holder.
  std::optional<kpplugin::LateReleasePause> pause;
  pause.emplace();
  {
    std::lock_guard<std::mutex> lock(child_mutex);
    if (stop_requested) {
      pid = -1;
      outcome.broken = true;
      outcome.start_error = "the compile was stopped";
    } else {
      pid = fork();
      if (pid == 0) RunGuard(setup);
      if (pid < 0) outcome.start_error = std::strerror(errno);
      if (pid > 0) {
        // Both processes set the group, so a stop right after fork reaches it.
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
    pause.reset();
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
  pause.reset();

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
