#include "kpd/opened_files.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/text_util.h"

namespace qxkpd {

OpenedFiles::OpenedFiles(const std::vector<std::string>& dirs) {
  fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) return;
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
  if (fd_ >= 0) close(fd_);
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
      // A folder that went away or was moved is no longer watched.
      if ((event.mask & (IN_Q_OVERFLOW | IN_IGNORED)) != 0) lost_ = true;
      auto dir = dirs_.find(event.wd);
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
