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

// One queue of events for every compile while the library is loaded: closing
// a queue that had watches waits until the kernel has let go of them (some
// milliseconds, every compile), removing a watch does not. Never one of the
// descriptors 0 to 2: with a standard stream closed, its number stays free.
// The watches of a compile stay until the next one, which keeps those it
// watches too: a new watch on a folder marks every entry of it that the
// system holds in memory (some milliseconds for a large output folder), a
// watch given again does not.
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
  // The watches of the last compile.
  std::set<int>& watches() { return watches_; }

 private:
  int fd_ = -1;
  std::set<int> watches_;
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
  std::set<int> watches;
  for (const std::string& dir : dirs) {
    struct stat st;
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;  // nothing to open there
    const int watch = inotify_add_watch(fd_, dir.c_str(), IN_OPEN | IN_ONLYDIR);
    // One folder watched twice (under two names) gives one watch.
    if (watch < 0) {
      lost_ = true;
    } else if (dirs_.count(watch) == 0) {
      dirs_[watch] = dir;
      watches.insert(watch);
    }
  }
  // Those of the last compile that this one does not watch go; their events
  // name no folder here.
  for (int watch : queue.watches()) {
    if (watches.count(watch) == 0) inotify_rm_watch(fd_, watch);
  }
  queue.watches() = std::move(watches);
}

OpenedFiles::~OpenedFiles() {
  if (fd_ >= 0) Drain(fd_);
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
