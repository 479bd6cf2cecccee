#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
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
