#include "kpd/child_process.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "common/late_release.h"
#include "common/text_util.h"
#include "kpd/raw_syscall.h"

namespace qxkpd {
namespace {

std::mutex child_mutex;
pid_t running_child = 0;  // the guard (see GuardMain), also its process group; 0 when none runs
bool stop_requested = false;

bool IsExecutableFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

void CloseBoth(int fds[2]) {
  close(fds[0]);
  close(fds[1]);
}

// Reads `fd` to its end: true once every writer has closed it. The guard
// holds the status pipe until it has let go of its memory.
bool EndOfPipe(int fd) {
  char ignored[64];
  for (;;) {
    const ssize_t got = read(fd, ignored, sizeof ignored);
    if (got == 0) return true;
    if (got < 0 && errno != EINTR) return false;
  }
}

// The guard (see GuardMain) is started with clone(2) and shares the
// caller's memory where the system calls it makes can be made without the C
// library (see raw_syscall.h): so starting it copies no page tables, its end
// tears none down, and the caller's writes meanwhile fault no pages. From
// its start to its end it and the program it starts, until that program's
// exec, touch nothing of the caller's memory but what is handed to them
// here, and make only such system calls. They run no signal handler: every
// signal stays blocked in the guard, and the program unblocks them only once
// the guard has taken the caller's handlers away.
constexpr int kGuardFlags = (kRawSyscalls ? CLONE_VM : 0) | SIGCHLD;

// Signal sets as the kernel takes them: one bit for each of 64 signals.
using KernelSignals = unsigned long;
constexpr KernelSignals Bit(int signal_number) { return 1UL << (signal_number - 1); }
constexpr KernelSignals kStops = Bit(SIGTERM) | Bit(SIGINT) | Bit(SIGHUP);
constexpr long kSignalsSize = sizeof(KernelSignals);

// The kernel's own struct sigaction.
struct KernelAction {
  void (*handler)(int);
  unsigned long flags;
  void (*restorer)();
  KernelSignals mask;
};

// What the guard and the program need, made ready before the guard starts
// and kept in the guard's own memory (GuardMemory).
struct ChildSetup {
  char* const* argv;
  char* const* envp;
  const char* work_dir;
  int out_fd;
  int null_fd;
  int report_fd;  // an exec error goes here as errno
  int status_fd;  // the program's wait status goes here
  pid_t host;     // the process that calls RunChild
  pid_t guard;    // told to the program
  char* program_stack;
};

// The code that runs in the guard and in the program before its exec: not
// instrumented, since the sanitizers keep their state in the memory of the
// thread that started the guard.
#define GUARD_CODE __attribute__((no_sanitize("address", "undefined")))

[[noreturn]] GUARD_CODE void EndProcess(int code) {
  for (;;) RawSyscall(SYS_exit_group, code);
}

GUARD_CODE void Report(int fd, int value) {
  RawSyscall(SYS_write, fd, reinterpret_cast<long>(&value), sizeof value);
}

GUARD_CODE void SetMask(KernelSignals mask) {
  RawSyscall(SYS_rt_sigprocmask, SIG_SETMASK, reinterpret_cast<long>(&mask), 0, kSignalsSize);
}

// Closes every descriptor the guard inherited but the standard ones and
// those it passes on or writes to: the host may hold files that it is about
// to let go, and their last holder is the one that waits on the disk.
GUARD_CODE void CloseInherited(const ChildSetup& setup) {
  int keep[] = {STDIN_FILENO,  STDOUT_FILENO,   STDERR_FILENO,  setup.out_fd,
                setup.null_fd, setup.report_fd, setup.status_fd};
  constexpr int kKept = sizeof keep / sizeof keep[0];
  // Sorted here rather than by std::sort, whose code would be instrumented.
  for (int i = 1; i < kKept; ++i) {
    for (int j = i; j > 0 && keep[j - 1] > keep[j]; --j) {
      const int lower = keep[j];
      keep[j] = keep[j - 1];
      keep[j - 1] = lower;
    }
  }
  unsigned int from = 0;
  for (int fd : keep) {
    if (fd < 0) continue;
    const unsigned int at = static_cast<unsigned int>(fd);
    if (at > from) RawSyscall(SYS_close_range, from, at - 1, 0);
    if (at + 1 > from) from = at + 1;
  }
  RawSyscall(SYS_close_range, from, ~0U, 0);
}

// Takes the caller's signal handlers away: they would run on the caller's
// memory. SIGCHLD is taken as it comes (a host that ignores it would hide the
// program's status); what is ignored stays ignored, as across a fork and exec.
GUARD_CODE void DropHandlers() {
  for (int signal_number = 1; signal_number <= 64; ++signal_number) {
    if (signal_number == SIGKILL || signal_number == SIGSTOP) continue;
    KernelAction old{};
    if (RawSyscall(SYS_rt_sigaction, signal_number, 0, reinterpret_cast<long>(&old),
                   kSignalsSize) != 0) {
      continue;
    }
    if (signal_number == SIGCHLD || (old.handler != SIG_DFL && old.handler != SIG_IGN)) {
      KernelAction fallback{};
      fallback.handler = SIG_DFL;
      RawSyscall(SYS_rt_sigaction, signal_number, reinterpret_cast<long>(&fallback), 0,
                 kSignalsSize);
    }
  }
}

GUARD_CODE bool StopPending() {
  KernelSignals pending = 0;
  RawSyscall(SYS_rt_sigpending, reinterpret_cast<long>(&pending), kSignalsSize);
  return (pending & kStops) != 0;
}

// Puts `fd` at `at` for the program; one that is there already only loses
// its close-on-exec.
GUARD_CODE long PlaceDescriptor(int fd, int at) {
  if (fd == at) return RawSyscall(SYS_fcntl, fd, F_SETFD, 0);
  const long placed = RawSyscall(SYS_dup3, fd, at, 0);
  return placed < 0 ? placed : 0;
}

// The program itself, in a process group of its own (so a stop reaches the
// compiler and linker that fpc starts), and ended by the kernel when its
// guard dies. Runs on a stack of its own in the guard's memory while the
// guard waits for its exec (CLONE_VFORK).
GUARD_CODE int ProgramMain(void* arg) {
  const ChildSetup& setup = *static_cast<const ChildSetup*>(arg);
  RawSyscall(SYS_setpgid, 0, 0);
  RawSyscall(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL);
  if (RawSyscall(SYS_getppid) != setup.guard) EndProcess(127);
  SetMask(0);
  long result = RawSyscall(SYS_chdir, reinterpret_cast<long>(setup.work_dir));
  if (result == 0) result = PlaceDescriptor(setup.null_fd, STDIN_FILENO);
  if (result == 0) result = PlaceDescriptor(setup.out_fd, STDOUT_FILENO);
  if (result == 0) result = PlaceDescriptor(setup.out_fd, STDERR_FILENO);
  if (result == 0) {
    result = RawSyscall(SYS_execve, reinterpret_cast<long>(setup.argv[0]),
                        reinterpret_cast<long>(setup.argv), reinterpret_cast<long>(setup.envp));
  }
  Report(setup.report_fd, static_cast<int>(-result));
  EndProcess(127);
}

// The guard: a small process between the host and the program. fpc is a
// driver that runs the real compiler as a child of its own, which a
// parent-death signal on fpc alone would leave running; the guard instead
// ends the program's whole process group when the host dies (the kernel
// tells it with SIGTERM) or when the compile is stopped. As the subreaper of
// everything the program starts, it reaps all of it before it ends, and it
// hands the program's wait status to the host.
GUARD_CODE int GuardMain(void* arg) {
  ChildSetup& setup = *static_cast<ChildSetup*>(arg);
  // Blocked from here on (the host blocked them for the clone; glibc's own
  // two are blocked here too): a stop is taken by waiting for it below.
  SetMask(~KernelSignals{0});
  CloseInherited(setup);
  RawSyscall(SYS_setpgid, 0, 0);
  DropHandlers();
  RawSyscall(SYS_prctl, PR_SET_PDEATHSIG, SIGTERM);
  // The host died before the line above, or the run was stopped before the
  // program began.
  if (RawSyscall(SYS_getppid) != setup.host || StopPending()) EndProcess(127);
  RawSyscall(SYS_prctl, PR_SET_CHILD_SUBREAPER, 1);

  setup.guard = static_cast<pid_t>(RawSyscall(SYS_getpid));
  const pid_t program =
      clone(ProgramMain, setup.program_stack, CLONE_VM | CLONE_VFORK | SIGCHLD, &setup);
  if (program < 0) {
    Report(setup.report_fd, EAGAIN);  // errno would be the host's
    EndProcess(127);
  }
  RawSyscall(SYS_setpgid, program, program);  // both set it, so a stop right away reaches it
  RawSyscall(SYS_close, setup.out_fd);
  RawSyscall(SYS_close, setup.null_fd);
  RawSyscall(SYS_close, setup.report_fd);

  // Once the program has ended, but before it is reaped (so that its id, and
  // with it the group's, cannot be taken by another process), whatever is
  // left of its group is ended. A stop meanwhile ends the group at once.
  for (;;) {
    siginfo_t ended{};
    const long looked = RawSyscall(SYS_waitid, P_PID, program, reinterpret_cast<long>(&ended),
                                   WEXITED | WNOHANG | WNOWAIT, 0);
    if (looked != 0 || ended.si_pid == program) break;
    KernelSignals awaited = kStops | Bit(SIGCHLD);
    const long taken =
        RawSyscall(SYS_rt_sigtimedwait, reinterpret_cast<long>(&awaited), 0, 0, kSignalsSize);
    if (taken > 0 && (Bit(static_cast<int>(taken)) & kStops) != 0) {
      RawSyscall(SYS_kill, -program, SIGKILL);
    }
  }
  RawSyscall(SYS_kill, -program, SIGKILL);
  int status = 0;
  const long reaped = RawSyscall(SYS_wait4, program, reinterpret_cast<long>(&status), 0, 0);
  // What the program started comes to the guard as its subreaper.
  while (RawSyscall(SYS_wait4, -1, 0, 0, 0) > 0) {
  }
  if (reaped != program) EndProcess(127);  // no status to hand on: no success either
  Report(setup.status_fd, status);
  EndProcess(0);
}

#undef GUARD_CODE

// The guard's own memory: the setup, the program's stack until its exec and
// the guard's stack, above a page that nothing may touch. A region is used
// again by the next run once its guard has let go of it: unmapping memory
// that another process used waits for every processor it ran on.
class GuardMemory {
 public:
  GuardMemory() {
    {
      std::lock_guard<std::mutex> lock(free_mutex_);
      if (!free_.empty()) {
        base_ = free_.back();
        free_.pop_back();
        return;
      }
    }
    void* base = mmap(nullptr, Size(), PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (base == MAP_FAILED) return;
    base_ = static_cast<char*>(base);
    mprotect(base_, Page(), PROT_NONE);
  }
  ~GuardMemory() {
    if (base_ == nullptr) return;
    std::lock_guard<std::mutex> lock(free_mutex_);
    free_.push_back(base_);
  }
  GuardMemory(const GuardMemory&) = delete;
  GuardMemory& operator=(const GuardMemory&) = delete;

  bool valid() const { return base_ != nullptr; }
  // Leaves the memory to the guard, which may still use it.
  void Keep() { base_ = nullptr; }
  ChildSetup* setup() { return new (base_ + Page()) ChildSetup{}; }
  char* program_stack() { return base_ + Page() + kProgramStack; }
  char* guard_stack() { return base_ + Size(); }

 private:
  static constexpr std::size_t kProgramStack = 64 * 1024;  // the setup lies below it
  static constexpr std::size_t kStacks = 256 * 1024;
  static std::size_t Page() {
    static const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return page;
  }
  static std::size_t Size() { return Page() + kStacks; }

  // Regions no guard uses; unmapped when the library is unloaded.
  struct FreeRegions : std::vector<char*> {
    ~FreeRegions() {
      for (char* base : *this) munmap(base, Size());
    }
  };
  static inline std::mutex free_mutex_;
  static inline FreeRegions free_;
  char* base_ = nullptr;
};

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

ChildOutcome RunChild(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                      const std::string& work_dir,
                      const std::function<void(std::string_view)>& on_line) {
  ChildOutcome outcome;
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& variable : env) envp.push_back(const_cast<char*>(variable.c_str()));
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
  GuardMemory memory;
  if (!memory.valid()) {
    outcome.start_error = std::strerror(errno);
    CloseBoth(out_pipe);
    CloseBoth(report_pipe);
    CloseBoth(status_pipe);
    close(null_fd);
    return outcome;
  }
  ChildSetup* setup = memory.setup();
  *setup = {args.data(),    envp.data(),    work_dir.c_str(), out_pipe[1], null_fd,
            report_pipe[1], status_pipe[1], getpid(),         0,           memory.program_stack()};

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
      // The guard starts with every signal blocked: none of the host's
      // handlers may run there.
      sigset_t all;
      sigset_t host_mask;
      sigfillset(&all);
      pthread_sigmask(SIG_SETMASK, &all, &host_mask);
      pid = clone(GuardMain, memory.guard_stack(), kGuardFlags, setup);
      const int clone_error = errno;
      pthread_sigmask(SIG_SETMASK, &host_mask, nullptr);
      if (pid < 0) outcome.start_error = std::strerror(clone_error);
      if (pid > 0) {
        // Both processes set the group, so a stop right after the start reaches it.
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
  if (reaped != pid && !EndOfPipe(status_pipe[0])) memory.Keep();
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
