// Case-blind lookups of names in folders, for resolving many names in the
// same folders. A folder is read once and its names are kept; the kernel's
// change events for it (inotify) keep them current, whoever changes the
// folder, so a lookup needs only the pending events. Without inotify (or
// past its limits) every lookup reads the folder.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <string>
#include <unordered_map>

namespace platform {

class PosixFolderNames {
 public:
  PosixFolderNames();
  ~PosixFolderNames();
  PosixFolderNames(const PosixFolderNames&) = delete;
  PosixFolderNames& operator=(const PosixFolderNames&) = delete;

  // The first name in `dir` (in ascending byte order) equal to `name`
  // ignoring ASCII case: true and `match` set, or false when there is none
  // or the folder cannot be read. "" stands for the current directory.
  // `dir_status`, when the caller has it, is what stat(2) told of `dir` just
  // now, so that it is not asked again.
  bool Find(const std::string& dir, const std::string& name, std::string* match,
            const struct stat* dir_status = nullptr);

  // Whether the names of `dir` are kept now (a Find there answers from them
  // unless the folder has changed identity).
  bool Keeps(const std::string& dir) const { return by_path_.count(dir) != 0; }

  // Folders whose names are kept at most; the least recently used goes.
  static constexpr size_t kMaxFolders = 64;

 private:
  struct Folder {
    dev_t device = 0;
    ino_t inode = 0;
    // Every name, under its spelling with capitals for small letters.
    std::map<std::string, std::set<std::string>> names;
    std::list<int>::iterator use;
  };

  // Applies the changes the kernel has told of since the last look.
  void ApplyEvents();
  void Forget(int watch);
  void ForgetAll();
  Folder* Watched(const std::string& dir, const struct stat* dir_status);
  Folder* Watch(const std::string& dir);

  bool opened_ = false;
  int inotify_ = -1;
  std::unordered_map<int, Folder> folders_;       // by watch descriptor
  std::unordered_map<std::string, int> by_path_;  // the watch of each path
  std::list<int> recent_;                         // watches, most recent first
};

}  // namespace platform
