// Stands in for fpc and measures it: runs the real compiler with the same
// arguments, environment and standard streams, and appends its wall time in
// nanoseconds (start to end of the child, and of everything it waited for)
// as one line to the log. The Pascal library runs fpc with a fixed
// environment of its own, so the log is named by the first line of the file
// beside this program, `fpc_timer.log` ($FPC_TIMER_LOG wins when set, for a
// run by hand). The compiler is "fpc" searched in PATH. Exits as the
// compiler did.
//
// Its own exec and start stand where fpc's would be without it, so they are
// counted as fpc's: the CPU time this process has used when it reads the
// clock is counted back from the start. A compiled program rather than a
// shell script, so that what it adds to a compile besides (one spawn, one
// append, its exit) stays well below a millisecond.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

extern char** environ;

namespace {

long long Nanoseconds(clockid_t clock) {
  timespec now;
  clock_gettime(clock, &now);
  return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

long long Now() { return Nanoseconds(CLOCK_MONOTONIC); }

// The log's path: $FPC_TIMER_LOG, else the first line of fpc_timer.log
// beside this program; empty when neither names one.
std::string LogPath() {
  if (const char* log = std::getenv("FPC_TIMER_LOG"); log != nullptr && *log != '\0') return log;
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "";
  std::string setting(self, static_cast<std::size_t>(n));
  setting = setting.substr(0, setting.rfind('/') + 1) + "fpc_timer.log";
  std::FILE* file = std::fopen(setting.c_str(), "r");
  if (file == nullptr) return "";
  char line[4096] = "";
  const bool read = std::fgets(line, sizeof line, file) != nullptr;
  std::fclose(file);
  std::string path = read ? line : "";
  while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
  return path;
}

void Record(long long nanoseconds) {
  const std::string log = LogPath();
  if (log.empty()) return;
  const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const std::string line = std::to_string(nanoseconds) + "\n";
  if (write(fd, line.data(), line.size()) < 0) std::perror("fpc_timer: FPC_TIMER_LOG");
  close(fd);
}

}  // namespace

int main(int /*argc*/, char** argv) {
  const char* fpc = "fpc";
  argv[0] = const_cast<char*>(fpc);
  const long long start = Now() - Nanoseconds(CLOCK_PROCESS_CPUTIME_ID);
  pid_t child = 0;
  const int error = posix_spawnp(&child, fpc, nullptr, nullptr, argv, environ);
  if (error != 0) {
    errno = error;
    std::perror(fpc);
    return 127;
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      std::perror("fpc_timer: waitpid");
      return 127;
    }
  }
  Record(Now() - start);
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}
