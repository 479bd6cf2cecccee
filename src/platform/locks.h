// Advisory locks that keep two runs of a program off the same folder or file.
// A lock is exclusive, taken without waiting, and lasts as long as the object
// that holds it or, at the latest, the process: no lock file is ever made.
#pragma once

#include <memory>
#include <string>

namespace platform {

class HeldLock {
 public:
  virtual ~HeldLock() = default;  // releases the lock
};

struct LockAttempt {
  enum class Outcome {
    kLocked,       // `lock` holds it
    kInUse,        // another holder has it: `holder` tells who, where it can be told
    kNotLockable,  // there is nothing to lock (missing, or a file that cannot be written)
  };
  Outcome outcome = Outcome::kNotLockable;
  std::unique_ptr<HeldLock> lock;
  long holder = 0;  // the holder's process id with kInUse; 0 when it cannot be found
};

class Locks {
 public:
  virtual ~Locks() = default;

  // Locks the existing directory `path` (resolved case-blind).
  virtual LockAttempt TryLockDirectory(const std::string& path) = 0;

  // Locks the file `path` (resolved case-blind) that the caller is about to
  // write, before it writes: a missing file is created empty, an existing one
  // keeps its contents, so that a caller who finds it in use has changed
  // nothing. A file that the file system would not let the caller write (a
  // read-only one, one that cannot be created) is not lockable.
  virtual LockAttempt TryLockFileToWrite(const std::string& path) = 0;
};

}  // namespace platform
