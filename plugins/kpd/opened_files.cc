#include "kpd/opened_files.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <utility>

#include "common/text_util.h"

namespace qxkpd {
namespace {

// One queue of events for every compile while the library is loaded, never
// one of the descriptors 0 to 2: with a standard stream closed, its number
// stays free. Each compile removes its watches when it ends, so the library
// holds none between compiles; the queue is closed when the library is
// unloaded. Closing a queue waits until the kernel has let go of the watches
// it had lately (up to some tens of milliseconds), so a queue per compile
// would make each compile wait.
class EventQueue {
 public:
  EventQueue() {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ >= 0 && fd_ <= STDERR_FILENO) {
      const int moved = fcntl(fd_, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
      close(fd_);
      fd_ = moved;
    }
  }
  ~EventQueue() {
    if (fd_ >= 0) close(fd_);
  }
  EventQueue(const EventQueue&) = delete;
  EventQueue& operator=(const EventQueue&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

EventQueue& SharedQueue() {
  static EventQueue queue;
  return queue;
}

// Drops what the queue holds: events from before the watching began.
void Drain(int fd) {
  alignas(inotify_event) char buffer[16384];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
  }
}

}  // namespace

OpenedFiles::OpenedFiles(const std::vector<std::string>& dirs) {
  EventQueue& queue = SharedQueue();
  fd_ = queue.fd();
  if (fd_ < 0) return;
  Drain(fd_);
  for (const std::string& dir : dirs) {
    struct stat st;
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;  // nothing to open there
    const int watch = inotify_add_watch(fd_, dir.c_str(), IN_OPEN | IN_ONLYDIR);
    // One folder watched twice (under two names) gives one watch.
    if (watch < 0) {
      lost_ = true;
    } else if (dirs_.count(watch) == 0) {
      dirs_[watch] = dir;
    }
  }
}

OpenedFiles::~OpenedFiles() {
  if (fd_ < 0) return;
  for (const auto& [watch, dir] : dirs_) inotify_rm_watch(fd_, watch);
  Drain(fd_);
}

void OpenedFiles::Collect() {
  if (fd_ < 0) return;
  alignas(inotify_event) char buffer[16384];
  for (;;) {
    const ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (errno != EAGAIN) lost_ = true;
      return;
    }
    if (n == 0) return;
    for (ssize_t at = 0; at < n;) {
      inotify_event event;
      std::memcpy(&event, buffer + at, sizeof event);
      auto dir = dirs_.find(event.wd);
      // Events were lost, or a folder went away or was moved and is no
      // longer watched.
      if ((event.mask & IN_Q_OVERFLOW) != 0) lost_ = true;
      if ((event.mask & IN_IGNORED) != 0 && dir != dirs_.end()) lost_ = true;
      if (event.len > 0 && (event.mask & IN_ISDIR) == 0 && dir != dirs_.end()) {
        paths_.insert(kpplugin::JoinPath(dir->second, std::string(buffer + at + sizeof event)));
      }
      at += static_cast<ssize_t>(sizeof event + event.len);
    }
  }
}

std::optional<std::set<std::string>> OpenedFiles::Paths() {
  Collect();
  if (fd_ < 0 || lost_) return std::nullopt;
  return paths_;
}

}  // namespace qxkpd
