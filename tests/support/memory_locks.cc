/*
 * Answers lock requests from a table in memory, keyed by resolved path. Each Try method first asks
 * the file system whether the path can be locked, then goes through Take, which reports the holder
 * already in the table or enters this object's own pid. The returned lock removes that entry when
 * it is destroyed.
 */
#include "support/memory_locks.h"

#include <unistd.h>

#include <functional>
#include <utility>

namespace test_support {

using platform::LockAttempt;

namespace {

class MemoryLock : public platform::HeldLock {
 public:
  explicit MemoryLock(std::function<void()> release) : release_(std::move(release)) {}
  ~MemoryLock() override { release_(); }

 private:
  std::function<void()> release_;
};

}  // namespace

MemoryLocks::MemoryLocks(platform::FileSystem& fs, long own_pid)
    : fs_(fs), own_pid_(own_pid), holders_(std::make_shared<Table>()) {}

MemoryLocks::MemoryLocks(platform::FileSystem& fs) : MemoryLocks(fs, getpid()) {}

MemoryLocks::~MemoryLocks() = default;

LockAttempt MemoryLocks::TryLockDirectory(const std::string& path) {
  const std::string key = Key(path);
  platform::DirEntry entry;
  if (key.empty() || !fs_.Stat(key, &entry) || !entry.is_directory()) return {};
  return Take(key);
}

LockAttempt MemoryLocks::TryLockFileToWrite(const std::string& path) {
  const std::string key = Key(path);
  if (key.empty()) return {};
  platform::DirEntry entry;
  if (fs_.Stat(key, &entry)) {
    // A directory or a read-only file cannot be locked for writing; a missing file is created
    // empty below, and a failed creation refuses the lock too.
    if ((entry.attributes & (platform::kDirectory | platform::kReadOnly)) != 0) return {};
  } else if (!fs_.AppendFile(key, "")) {
    return {};
  }
  return Take(key);
}

void MemoryLocks::HoldElsewhere(const std::string& path, long pid) {
  (*holders_)[Key(path)] = Holder{pid, false};
}

std::vector<std::string> MemoryLocks::Held() const {
  std::vector<std::string> held;
  for (const auto& [key, holder] : *holders_) {
    if (holder.ours) held.push_back(key);
  }
  return held;
}

std::string MemoryLocks::Key(const std::string& path) {
  // "/a/" and "/a" must share one entry, so trailing slashes go; "/" itself stays.
  std::string key = fs_.Resolve(path);
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  return key;
}

LockAttempt MemoryLocks::Take(const std::string& key) {
  LockAttempt attempt;
  const auto found = holders_->find(key);
  // Entries of this object count as well, so locking the same path twice reports own_pid_ as the
  // holder.
  if (found != holders_->end()) {
    attempt.outcome = LockAttempt::Outcome::kInUse;
    attempt.holder = found->second.pid;
    return attempt;
  }
  (*holders_)[key] = Holder{own_pid_, true};
  attempt.outcome = LockAttempt::Outcome::kLocked;
  // The lock keeps its own reference to the table, so releasing it does not touch this object.
  attempt.lock = std::make_unique<MemoryLock>([holders = holders_, key] { holders->erase(key); });
  return attempt;
}

}  // namespace test_support
