// The blocks of a file or folder whose last name goes are freed when the
// last descriptor of it is closed; on a disk that is told of every freed
// block at once, that waits on the disk for each file. The calls here hold
// such an entry open through its removal, or through the rename that
// replaces it, and close it on a thread of its own, so the caller does not
// wait. The names are gone when the calls return, as with the plain calls.
#pragma once

#include <string>

namespace kpplugin {

// unlink(2), rename(2) and rmdir(2) with the entry that goes held as above;
// the same results and errno.
bool UnlinkReleasingLater(const std::string& path);
bool RenameReleasingLater(const std::string& from, const std::string& to);
bool RemoveFolderReleasingLater(const std::string& path);

// While one lives no held entry is closed: a child forked meanwhile holds
// copies of the descriptors until it has closed them, and would otherwise
// be the one to wait on the disk. It is to end once the child has closed
// what it inherited.
class LateReleasePause {
 public:
  LateReleasePause();
  ~LateReleasePause();
  LateReleasePause(const LateReleasePause&) = delete;
  LateReleasePause& operator=(const LateReleasePause&) = delete;
};

// Waits until every entry held so far is closed.
void FinishLateReleases();

}  // namespace kpplugin
