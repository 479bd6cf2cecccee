// Locks held in memory, for unit tests: the same answers as the real locks
// on a file system the test arranges, and holders in other processes on
// demand.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/locks.h"

namespace test_support {

class MemoryLocks : public platform::Locks {
 public:
  // `fs` tells what exists and what may be written (and gets a missing file
  // to write, as the real locks make it); `own_pid` is the holder reported for
  // a lock that this object handed out. Both must outlive the locks.
  explicit MemoryLocks(platform::FileSystem& fs, long own_pid);
  explicit MemoryLocks(platform::FileSystem& fs);  // own_pid: this process
  ~MemoryLocks() override;

  platform::LockAttempt TryLockDirectory(const std::string& path) override;
  platform::LockAttempt TryLockFileToWrite(const std::string& path) override;

  // From now on another process holds `path`: `pid`, or one that cannot be
  // told with 0.
  void HoldElsewhere(const std::string& path, long pid);

  // The paths (resolved, no trailing "/") locked through this object and not
  // released yet, sorted.
  std::vector<std::string> Held() const;

 private:
  struct Holder {
    long pid = 0;
    bool ours = false;
  };
  using Table = std::map<std::string, Holder>;

  std::string Key(const std::string& path);
  platform::LockAttempt Take(const std::string& key);

  platform::FileSystem& fs_;
  long own_pid_;
  std::shared_ptr<Table> holders_;  // shared with the handed-out locks
};

}  // namespace test_support
