// Advisory locks of the running machine: flock(2) on a descriptor of the
// folder or file itself, so that no lock file is made and the lock goes with
// the process however it ends.
#pragma once

#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "platform/locks.h"

namespace platform {

class PosixLocks : public Locks {
 public:
  // `file_system` resolves the paths case-blind; it must outlive the locks.
  explicit PosixLocks(FileSystem& file_system) : file_system_(file_system) {}

  LockAttempt TryLockDirectory(const std::string& path) override;
  LockAttempt TryLockFileToWrite(const std::string& path) override;

 private:
  FileSystem& file_system_;
};

// The process that holds a flock lock on the file with device `major`:`minor`
// and inode `inode`, as the text of /proc/locks lists it; 0 when it lists
// none (a holder in another process namespace, or a lock released meanwhile).
long FlockHolder(std::string_view proc_locks, unsigned major, unsigned minor, unsigned long inode);

}  // namespace platform
