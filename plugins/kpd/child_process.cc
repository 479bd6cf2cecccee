#include "kpd/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "common/text_util.h"

extern char** environ;

namespace qxkpd {
namespace {

std::mutex child_mutex;
pid_t running_child = 0;  // also its process group; 0 when none runs
bool stop_requested = false;

bool IsExecutableFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

void CloseBoth(int fds[2]) {
  close(fds[0]);
  close(fds[1]);
}

// Only async-signal-safe calls between fork and exec.
[[noreturn]] void ExecChild(char* const* argv, const char* work_dir, int out_fd, int null_fd,
                            int report_fd) {
  setpgid(0, 0);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  int error = 0;
  if (chdir(work_dir) != 0 || dup2(null_fd, 0) < 0 || dup2(out_fd, 1) < 0 || dup2(out_fd, 2) < 0) {
    error = errno;
  } else {
    execve(argv[0], argv, environ);
    error = errno;
  }
  ssize_t ignored = write(report_fd, &error, sizeof error);
  (void)ignored;
  _exit(127);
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
  if (pipe2(out_pipe, O_CLOEXEC) != 0) {
    outcome.start_error = std::strerror(errno);
    return outcome;
  }
  if (pipe2(report_pipe, O_CLOEXEC) != 0) {
    outcome.start_error = std::strerror(errno);
    CloseBoth(out_pipe);
    return outcome;
  }
  int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (null_fd < 0) {
    outcome.start_error = std::strerror(errno);
    CloseBoth(out_pipe);
    CloseBoth(report_pipe);
    return outcome;
  }

  pid_t pid;
  {
    std::lock_guard<std::mutex> lock(child_mutex);
    if (stop_requested) {
      pid = -1;
      outcome.broken = true;
      outcome.start_error = "the compile was stopped";
    } else {
      pid = fork();
      if (pid == 0) ExecChild(args.data(), work_dir.c_str(), out_pipe[1], null_fd, report_pipe[1]);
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
  close(null_fd);
  if (pid < 0) {
    close(out_pipe[0]);
    close(report_pipe[0]);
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
  int status = 0;
  pid_t reaped;
  do {
    reaped = waitpid(pid, &status, 0);
  } while (reaped < 0 && errno == EINTR);
  if (got == static_cast<ssize_t>(sizeof exec_error)) {
    outcome.start_error = std::strerror(exec_error);
    return outcome;
  }
  outcome.started = true;
  if (reaped != pid) {
    // Without its status (SIGCHLD ignored by the host) success cannot be assumed.
    outcome.wait_error = std::strerror(errno);
    return outcome;
  }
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
