#include "platform/posix_locks.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

namespace platform {
namespace {

// The lock lives in the open file description: closing the only descriptor
// releases it.
class DescriptorLock : public HeldLock {
 public:
  explicit DescriptorLock(int fd) : fd_(fd) {}
  DescriptorLock(const DescriptorLock&) = delete;
  DescriptorLock& operator=(const DescriptorLock&) = delete;
  ~DescriptorLock() override { close(fd_); }

 private:
  int fd_;
};

// flock does not tell who holds a lock; /proc/locks does.
long HolderOf(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return 0;
  std::ifstream in("/proc/locks");
  std::stringstream text;
  text << in.rdbuf();
  return FlockHolder(text.str(), major(st.st_dev), minor(st.st_dev), st.st_ino);
}

// Takes over `fd`: it is kept in the lock or closed.
LockAttempt LockDescriptor(int fd) {
  LockAttempt attempt;
  if (fd < 0) return attempt;
  int result;
  do {
    result = flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result == 0) {
    attempt.outcome = LockAttempt::Outcome::kLocked;
    attempt.lock = std::make_unique<DescriptorLock>(fd);
    return attempt;
  }
  // Any other failure (a file system without locks) leaves the run unlocked
  // rather than refused.
  if (errno == EWOULDBLOCK) {
    attempt.outcome = LockAttempt::Outcome::kInUse;
    attempt.holder = HolderOf(fd);
  }
  close(fd);
  return attempt;
}

}  // namespace

LockAttempt PosixLocks::TryLockDirectory(const std::string& path) {
  const std::string resolved = file_system_.Resolve(path);
  if (resolved.empty()) return {};
  return LockDescriptor(open(resolved.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

LockAttempt PosixLocks::TryLockFileToWrite(const std::string& path) {
  const std::string resolved = file_system_.Resolve(path);
  if (resolved.empty()) return {};
  struct stat st;
  if (stat(resolved.c_str(), &st) == 0) {
    // Read-only as the file system honours it, also for root; anything but a
    // plain file (a fifo would block the open) is no log to lock.
    if (!S_ISREG(st.st_mode) || (st.st_mode & S_IWUSR) == 0) return {};
  }
  // No O_TRUNC: whoever finds the file locked must leave it as it is.
  return LockDescriptor(open(resolved.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666));
}

long FlockHolder(std::string_view proc_locks, unsigned major, unsigned minor, unsigned long inode) {
  // "1: FLOCK  ADVISORY  WRITE 4711 fe:00:1234 0 EOF"; a waiter's line has
  // "->" after the number.
  std::istringstream lines{std::string(proc_locks)};
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string number, kind, mode, access, file;
    long pid = 0;
    if (!(words >> number >> kind) || kind != "FLOCK") continue;
    if (!(words >> mode >> access >> pid >> file)) continue;
    unsigned file_major = 0, file_minor = 0;
    unsigned long file_inode = 0;
    if (std::sscanf(file.c_str(), "%x:%x:%lu", &file_major, &file_minor, &file_inode) != 3) {
      continue;
    }
    if (file_major == major && file_minor == minor && file_inode == inode && pid > 0) return pid;
  }
  return 0;
}

}  // namespace platform
