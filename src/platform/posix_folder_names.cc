/*
 * Answers case-blind name lookups from in-memory copies of folders, which inotify events keep
 * current. A lookup applies the pending events first, then checks that the path still leads to the
 * kept folder, and otherwise reads the folder afresh under a new watch. Where no watch can be had,
 * it falls back to a plain read of the folder. The watch descriptor ties the three tables
 * together, so a folder has to enter and leave them in step.
 */
#include "platform/posix_folder_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "platform/ascii_case.h"
#include "platform/folder_listing.h"
#include "platform/path_match.h"
#include "platform/posix_directory.h"

namespace platform {
namespace {

constexpr uint32_t kEntryChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
constexpr uint32_t kFolderGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT;

// Made on the first lookup, and never as descriptor 0, 1 or 2: with a
// standard stream closed, the stream's number must stay closed.
int OpenEventQueue() {
  const int queue = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  // A queue at 3 or above is returned as it is, and so is -1. A queue at 1, say, is duplicated to
  // the lowest free number from 3 up and the low one closed; if the duplication fails, its -1
  // leaves the lookups to plain reads.
  if (queue < 0 || queue > STDERR_FILENO) return queue;
  const int moved = fcntl(queue, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  close(queue);
  return moved;
}

}  // namespace

PosixFolderNames::PosixFolderNames() = default;

PosixFolderNames::~PosixFolderNames() {
  if (inotify_ >= 0) close(inotify_);
}

bool PosixFolderNames::Find(const std::string& dir, const std::string& name, std::string* match,
                            const struct stat* dir_status) {
  if (!opened_) {
    // Set before the attempt, so that a failure is not tried again on each lookup.
    opened_ = true;
    inotify_ = OpenEventQueue();
  }
  if (inotify_ < 0) return FindInFolderCaseBlind(dir, name, match);
  ApplyEvents();
  Folder* folder = Watched(dir, dir_status);
  if (folder == nullptr) folder = Watch(dir);
  if (folder == nullptr) return FindInFolderCaseBlind(dir, name, match);
  // splice moves the list node without copying it, so folder->use stays valid.
  recent_.splice(recent_.begin(), recent_, folder->use);
  const auto spellings = folder->names.find(UpperAscii(name));
  // Deleted names leave an empty set behind, which counts as not found.
  if (spellings == folder->names.end() || spellings->second.empty()) return false;
  *match = *spellings->second.begin();
  return true;
}

PosixFolderNames::Folder* PosixFolderNames::Watched(const std::string& dir,
                                                    const struct stat* dir_status) {
  const auto known = by_path_.find(dir);
  if (known == by_path_.end()) return nullptr;
  Folder& folder = folders_.at(known->second);
  // The path may lead to another folder now (a folder above it renamed).
  struct stat st;
  if (dir_status == nullptr && stat(dir.empty() ? "." : dir.c_str(), &st) == 0) dir_status = &st;
  if (dir_status != nullptr && dir_status->st_dev == folder.device &&
      dir_status->st_ino == folder.inode) {
    return &folder;
  }
  Forget(known->second);
  return nullptr;
}

PosixFolderNames::Folder* PosixFolderNames::Watch(const std::string& dir) {
  DIR* stream = opendir(dir.empty() ? "." : dir.c_str());
  if (stream == nullptr) return nullptr;
  struct stat st;
  if (fstat(dirfd(stream), &st) != 0 || !IsLocalFileSystem(dirfd(stream))) {
    closedir(stream);
    return nullptr;
  }
  // The watch is set on the folder opened, before its names are read, so
  // that no change can fall between the read and the watch: a change seen
  // by both is applied again later, to the same effect.
  const std::string opened = "/proc/self/fd/" + std::to_string(dirfd(stream));
  const int watch = inotify_add_watch(inotify_, opened.c_str(), kEntryChanges | kFolderGone);
  if (watch < 0) {
    closedir(stream);
    return nullptr;
  }
  // inotify returns the descriptor it already has for an inode that is being watched.
  if (folders_.count(watch) != 0) {
    // The same folder under another path; its names are already kept.
    closedir(stream);
    by_path_[dir] = watch;
    return &folders_.at(watch);
  }
  if (folders_.size() >= kMaxFolders) Forget(recent_.back());
  Folder& folder = folders_[watch];
  folder.device = st.st_dev;
  folder.inode = st.st_ino;
  // readdir returns null both at the end and on an error; only errno tells them apart.
  errno = 0;
  while (dirent* entry = readdir(stream)) {
    const std::string_view entry_name(entry->d_name);
    if (!IsDotOrDotDot(entry_name)) folder.names[UpperAscii(entry_name)].emplace(entry_name);
  }
  const bool read = errno == 0;
  closedir(stream);
  recent_.push_front(watch);
  folder.use = recent_.begin();
  by_path_[dir] = watch;
  // Checked only after the tables are filled, because Forget erases through folder.use and needs
  // it valid. A half-read folder must not stay to answer later lookups.
  if (!read) {
    Forget(watch);
    return nullptr;
  }
  return &folder;
}

void PosixFolderNames::ApplyEvents() {
  alignas(inotify_event) char buffer[65536];
  for (;;) {
    const ssize_t n = read(inotify_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // EAGAIN: nothing more has happened
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      // Advanced here, before the continue statements below. An event with a 16-byte name field
      // takes 16 + 16 = 32 bytes.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if ((event->mask & IN_Q_OVERFLOW) != 0) {
        ForgetAll();  // changes were lost
        continue;
      }
      // Events queued before a watch was dropped can still arrive; they are skipped.
      const auto folder = folders_.find(event->wd);
      if (folder == folders_.end()) continue;
      if ((event->mask & (IN_IGNORED | kFolderGone)) != 0) {
        Forget(event->wd);
      } else if (event->len > 0) {
        const std::string name(event->name);  // NUL padded
        std::set<std::string>& spellings = folder->second.names[UpperAscii(name)];
        if ((event->mask & (IN_CREATE | IN_MOVED_TO)) != 0) {
          spellings.insert(name);
        } else if ((event->mask & (IN_DELETE | IN_MOVED_FROM)) != 0) {
          spellings.erase(name);
        }
      }
    }
  }
}

void PosixFolderNames::Forget(int watch) {
  const auto folder = folders_.find(watch);
  if (folder == folders_.end()) return;
  inotify_rm_watch(inotify_, watch);
  recent_.erase(folder->second.use);
  // Several paths can share one watch, so the whole map is searched.
  for (auto path = by_path_.begin(); path != by_path_.end();) {
    path = path->second == watch ? by_path_.erase(path) : std::next(path);
  }
  folders_.erase(folder);
}

void PosixFolderNames::ForgetAll() {
  while (!folders_.empty()) Forget(folders_.begin()->first);
}

}  // namespace platform
