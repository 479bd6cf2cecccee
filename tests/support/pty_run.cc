#include "support/pty_run.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace test_support {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPollMilliseconds = 10;

// argv and environment as the exec call wants them, prepared before fork so
// the child only makes async-signal-safe calls.
class ExecArgs {
 public:
  ExecArgs(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env) {
    if (argv.empty()) throw std::invalid_argument("no program to run");
    strings_ = argv;
    argc_ = argv.size();
    for (const auto& [name, value] : env) strings_.push_back(name + "=" + value);
    for (size_t i = 0; i < strings_.size(); ++i) {
      (i < argc_ ? argv_ : envp_).push_back(strings_[i].data());
      if (i + 1 == argc_) argv_.push_back(nullptr);
    }
    envp_.push_back(nullptr);
  }
  char* file() { return argv_[0]; }
  char** argv() { return argv_.data(); }
  char** envp() { return envp_.data(); }

 private:
  std::vector<std::string> strings_;
  size_t argc_;
  std::vector<char*> argv_, envp_;
};

std::map<std::string, std::string> CurrentEnvironment() {
  std::map<std::string, std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const char* eq = std::strchr(*entry, '=');
    if (eq != nullptr) env[std::string(*entry, eq - *entry)] = eq + 1;
  }
  return env;
}

// In the child, between fork and exec.
[[noreturn]] void ExecChild(ExecArgs& args, const char* cwd) {
  signal(SIGPIPE, SIG_DFL);  // an ignored signal would stay ignored across exec
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (cwd[0] != '\0' && chdir(cwd) != 0) {
    const char message[] = "test runner: cannot change to the working directory\n";
    ssize_t ignored = write(2, message, sizeof message - 1);
    (void)ignored;
    _exit(127);
  }
  execvpe(args.file(), args.argv(), args.envp());
  const char message[] = "test runner: cannot start the program\n";
  ssize_t ignored = write(2, message, sizeof message - 1);
  (void)ignored;
  _exit(127);
}

void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

template <typename Result>
void TakeStatus(int status, Result* result) {
  if (WIFEXITED(status)) {
    result->exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result->signal = WTERMSIG(status);
  }
}

// Reaps the child; kills it first when the deadline has passed.
template <typename Result>
void Reap(pid_t pid, Clock::time_point deadline, Result* result) {
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() >= deadline) {
      kill(pid, SIGKILL);
      result->timed_out = true;
      waitpid(pid, &status, 0);
      break;
    }
    poll(nullptr, 0, kPollMilliseconds);
  }
  TakeStatus(status, result);
}

// Appends what `fd` has; returns false at end of file or on an error other
// than "nothing yet".
bool Drain(int fd, std::string* into) {
  char buffer[4096];
  while (true) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      into->append(buffer, n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

// Writes as much of `pending` as `fd` takes now.
void WriteSome(int fd, std::string* pending) {
  while (!pending->empty()) {
    ssize_t n = write(fd, pending->data(), pending->size());
    if (n > 0) {
      pending->erase(0, n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) pending->clear();  // reader gone
      return;
    }
  }
}

// The input cut into what a person would type at each prompt: whole lines,
// a last partial line with ^D (which hands it over without a line end), and
// the ^D for end of input.
std::vector<std::string> InputPieces(const std::string& input, bool send_eof) {
  std::vector<std::string> pieces;
  size_t start = 0;
  while (start < input.size()) {
    size_t end = input.find('\n', start);
    if (end == std::string::npos) {
      pieces.push_back(input.substr(start) + "\x04");
      break;
    }
    pieces.push_back(input.substr(start, end + 1 - start));
    start = end + 1;
  }
  if (send_eof) pieces.push_back("\x04");
  return pieces;
}

// Watches, through /proc, whether the program waits in a read on the terminal.
class ReadWatcher {
 public:
  ReadWatcher(pid_t pid, std::string terminal) : pid_(pid), terminal_(std::move(terminal)) {}

  // False when /proc does not tell (then the input is typed ahead instead).
  bool available() { return ReadCount() >= 0; }

  // True once the program has finished a read since the last MarkFed() and
  // now sits in a read on the terminal.
  bool WaitsForInput() {
    long count = ReadCount();
    if (count < 0 || (fed_at_ >= 0 && count <= fed_at_)) return false;
    return BlockedInTerminalRead();
  }
  void MarkFed() { fed_at_ = ReadCount(); }

 private:
  std::string Proc(const std::string& name) const {
    return "/proc/" + std::to_string(pid_) + "/" + name;
  }
  long ReadCount() const {
    std::ifstream in(Proc("io"));
    std::string key;
    long value = 0;
    while (in >> key >> value) {
      if (key == "syscr:") return value;
    }
    return -1;
  }
  // In a read of the terminal, or in the poll before it: the programs wait
  // for a line in poll on standard input (and on their interruption), so a
  // poll counts when standard input is the terminal.
  bool BlockedInTerminalRead() const {
    std::ifstream in(Proc("syscall"));
    long number = -1;
    std::string fd_text;
    if (!(in >> number >> fd_text)) return false;
    long fd = 0;
    if (number == SYS_read) {
      fd = std::strtol(fd_text.c_str(), nullptr, 16);
    } else if (!IsPoll(number)) {
      return false;
    }
    char link[256];
    ssize_t n = readlink(Proc("fd/" + std::to_string(fd)).c_str(), link, sizeof link - 1);
    std::string target(link, n > 0 ? n : 0);
    return target == terminal_ || target == "/dev/tty";
  }
  static bool IsPoll(long number) {
#ifdef SYS_poll
    if (number == SYS_poll) return true;
#endif
    return number == SYS_ppoll;
  }

  pid_t pid_;
  std::string terminal_;
  long fed_at_ = -1;
};

}  // namespace

PtyResult RunOnPty(const std::vector<std::string>& argv, const std::string& input,
                   const std::map<std::string, std::string>& extra_env, const std::string& cwd,
                   const PtyOptions& options) {
  std::map<std::string, std::string> env = CurrentEnvironment();
  env.erase("NO_COLOR");
  env.erase("COLUMNS");
  env.erase("LINES");
  env["TERM"] = "xterm";
  for (const auto& [name, value] : extra_env) env[name] = value;
  ExecArgs args(argv, env);

  struct winsize size = {};
  size.ws_row = static_cast<unsigned short>(options.rows);
  size.ws_col = static_cast<unsigned short>(options.columns);
  int master = -1;
  char terminal[256] = {};
  pid_t pid = forkpty(&master, terminal, nullptr, &size);
  if (pid < 0) throw std::runtime_error(std::string("forkpty failed: ") + std::strerror(errno));
  if (pid == 0) ExecChild(args, cwd.c_str());

  PtyResult result;
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(options.timeout_seconds);
  SetNonBlocking(master);
  std::vector<std::string> pieces = InputPieces(input, options.send_eof);
  size_t next_piece = 0;
  std::string pending;
  ReadWatcher watcher(pid, terminal);
  if (!options.feed_when_reading || !watcher.available()) {
    for (const std::string& piece : pieces) pending += piece;
    next_piece = pieces.size();
  }

  // Read until the terminal reports that every holder of its other side
  // closed it (EIO): only then has all output arrived.
  bool open = true;
  while (open && Clock::now() < deadline) {
    struct pollfd fds = {master, static_cast<short>(POLLIN | (pending.empty() ? 0 : POLLOUT)), 0};
    int ready = poll(&fds, 1, kPollMilliseconds);
    if (ready > 0 && (fds.revents & (POLLIN | POLLHUP | POLLERR))) {
      open = Drain(master, &result.output);
    }
    if (!pending.empty()) WriteSome(master, &pending);
    if (ready == 0 && pending.empty() && next_piece < pieces.size() && watcher.WaitsForInput()) {
      watcher.MarkFed();
      pending = pieces[next_piece++];
      WriteSome(master, &pending);
    }
  }
  Reap(pid, deadline, &result);
  Drain(master, &result.output);
  close(master);
  return result;
}

PipedResult RunPiped(const std::vector<std::string>& argv, const std::string& input,
                     const std::map<std::string, std::string>& extra_env, const std::string& cwd,
                     const PipedOptions& options) {
  PipedProgram program(argv, extra_env, cwd, options);
  program.Write(input);
  return program.Finish();
}

PipedProgram::PipedProgram(const std::vector<std::string>& argv,
                           const std::map<std::string, std::string>& extra_env,
                           const std::string& cwd, const PipedOptions& options) {
  std::map<std::string, std::string> env = CurrentEnvironment();
  for (const auto& [name, value] : extra_env) env[name] = value;
  ExecArgs args(argv, env);

  int in[2], out[2], err[2];
  if (options.stdin_terminal) {
    // in[1] is the terminal's master side, where the test types; in[0] the
    // side the program reads.
    struct termios settings;
    if (openpty(&in[1], &in[0], nullptr, nullptr, nullptr) != 0 ||
        tcgetattr(in[0], &settings) != 0) {
      throw std::runtime_error(std::string("openpty failed: ") + std::strerror(errno));
    }
    settings.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(in[0], TCSANOW, &settings);
    fcntl(in[0], F_SETFD, FD_CLOEXEC);
    fcntl(in[1], F_SETFD, FD_CLOEXEC);
  } else if (pipe2(in, O_CLOEXEC) != 0) {
    throw std::runtime_error(std::string("pipe failed: ") + std::strerror(errno));
  }
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error(std::string("pipe failed: ") + std::strerror(errno));
  }
  // A program that ends without reading its input must not kill the test
  // with SIGPIPE; the test process ignores it from here on.
  signal(SIGPIPE, SIG_IGN);

  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error(std::string("fork failed: ") + std::strerror(errno));
  if (pid_ == 0) {
    if (options.close_stdin) {
      close(0);
    } else {
      dup2(in[0], 0);
    }
    dup2(out[1], 1);
    dup2(err[1], 2);
    if (options.run_as_uid != -1) {
      const gid_t gid = static_cast<gid_t>(options.run_as_gid);
      const uid_t uid = static_cast<uid_t>(options.run_as_uid);
      if (setgroups(0, nullptr) != 0 || setresgid(gid, gid, gid) != 0 ||
          setresuid(uid, uid, uid) != 0) {
        const char message[] = "test runner: cannot change to the user asked for\n";
        ssize_t ignored = write(2, message, sizeof message - 1);
        (void)ignored;
        _exit(127);
      }
    }
    ExecChild(args, cwd.c_str());
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  input_fd_ = in[1];
  out_fd_ = out[0];
  err_fd_ = err[0];
  if (options.close_stdin) close_input_ = true;
  hold_input_ = options.hold_stdin_open && !options.close_stdin;
  deadline_ = Clock::now() + std::chrono::seconds(options.timeout_seconds);
  SetNonBlocking(input_fd_);
  SetNonBlocking(out_fd_);
  SetNonBlocking(err_fd_);
}

PipedProgram::~PipedProgram() {
  if (!reaped_) {
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  for (int fd : {input_fd_, out_fd_, err_fd_}) {
    if (fd >= 0) close(fd);
  }
}

void PipedProgram::Pump(int milliseconds) {
  if (input_fd_ >= 0 && pending_.empty() && close_input_) {
    close(input_fd_);
    input_fd_ = -1;
  }
  struct pollfd fds[3] = {{out_open_ ? out_fd_ : -1, POLLIN, 0},
                          {err_open_ ? err_fd_ : -1, POLLIN, 0},
                          {pending_.empty() ? -1 : input_fd_, POLLOUT, 0}};
  if (poll(fds, 3, milliseconds) <= 0) return;
  if (fds[0].revents) out_open_ = Drain(out_fd_, &result_.out);
  if (fds[1].revents) err_open_ = Drain(err_fd_, &result_.err);
  if (fds[2].revents & (POLLERR | POLLHUP)) pending_.clear();
  if (fds[2].revents & POLLOUT) WriteSome(input_fd_, &pending_);
}

bool PipedProgram::Ended() {
  if (reaped_) return true;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
  reaped_ = true;
  TakeStatus(status, &result_);
  return true;
}

bool PipedProgram::WaitUntil(const std::function<bool()>& condition,
                             std::chrono::milliseconds timeout) {
  const Clock::time_point until = Clock::now() + timeout;
  for (;;) {
    if (condition()) return true;
    if (Ended() || Clock::now() >= until) return false;
    Pump(1);
  }
}

void PipedProgram::Signal(int signal_number) {
  if (!reaped_) kill(pid_, signal_number);
}

PipedResult PipedProgram::Finish() {
  if (!hold_input_) close_input_ = true;
  while ((out_open_ || err_open_) && Clock::now() < deadline_) Pump(kPollMilliseconds);
  // Closed only once the program is gone: closed before, a program that the
  // hang guard is about to kill would see end of input and go on.
  if (!reaped_) {
    Reap(pid_, deadline_, &result_);
    reaped_ = true;
  }
  if (input_fd_ >= 0) {
    close(input_fd_);
    input_fd_ = -1;
  }
  Drain(out_fd_, &result_.out);
  Drain(err_fd_, &result_.err);
  return result_;
}

}  // namespace test_support
