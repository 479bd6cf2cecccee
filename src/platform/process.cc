#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

namespace platform {

std::string ExecutablePath() {
  std::vector<char> buffer(PATH_MAX);
  for (;;) {
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return std::string();
    if (static_cast<size_t>(length) < buffer.size()) {
      return std::string(buffer.data(), static_cast<size_t>(length));
    }
    buffer.resize(buffer.size() * 2);  // the name may have been cut: try again larger
  }
}

bool ProcessHasEnded(int pid) { return pid > 0 && kill(pid, 0) != 0 && errno == ESRCH; }

std::string CurrentDirectory() {
  std::vector<char> buffer(PATH_MAX);
  for (;;) {
    if (getcwd(buffer.data(), buffer.size()) != nullptr) return std::string(buffer.data());
    if (errno != ERANGE) return std::string();
    buffer.resize(buffer.size() * 2);
  }
}

bool StandardInputIsTerminal() { return isatty(STDIN_FILENO) == 1; }

bool CanCreateFilesIn(const std::string& dir) {
  return access(dir.empty() ? "." : dir.c_str(), W_OK | X_OK) == 0;
}

std::string EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

namespace {

bool IsExecutableFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string FindExecutable(const std::string& name, const std::string& search_path) {
  if (name.empty()) return std::string();
  if (name.find('/') != std::string::npos) return IsExecutableFile(name) ? name : std::string();
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = search_path.find(':', start);
    std::string dir = search_path.substr(start, end == std::string::npos ? end : end - start);
    const std::string candidate = dir.empty() ? name : dir + (dir.back() == '/' ? "" : "/") + name;
    if (IsExecutableFile(candidate)) return candidate;
    if (end == std::string::npos) return std::string();
    start = end + 1;
  }
}

std::string StateHomeDirectory() {
  std::string dir = EnvironmentValue("XDG_STATE_HOME");
  if (dir.empty() || dir.front() != '/') {
    const std::string home = EnvironmentValue("HOME");
    if (home.empty() || home.front() != '/') return std::string();
    dir = home + (home.back() == '/' ? "" : "/") + ".local/state";
  }
  if (dir.back() != '/') dir += '/';
  return dir;
}

void ReserveDescriptorTable() {
  struct rlimit limit;
  int highest = kReservedDescriptors - 1;
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      limit.rlim_cur < static_cast<rlim_t>(kReservedDescriptors)) {
    highest = static_cast<int>(limit.rlim_cur) - 1;
  }
  // A copy of any open descriptor at the highest number grows the table to
  // hold it; the table stays that large when the copy is closed.
  for (int fd = 0; fd <= 2; ++fd) {
    const int copy = fcntl(fd, F_DUPFD_CLOEXEC, highest);
    if (copy >= 0) {
      close(copy);
      return;
    }
    if (errno != EBADF) return;
  }
}

}  // namespace platform
