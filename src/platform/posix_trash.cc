#include "platform/posix_trash.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string_view>
#include <system_error>

#include "platform/path_match.h"
#include "platform/paths.h"
#include "platform/posix_descriptor.h"
#include "platform/posix_directory.h"
#include "platform/posix_threads.h"
#include "platform/process.h"

namespace platform {
namespace {

constexpr size_t kRandomPart = 6;  // the "XXXXXX" of mkdtemp

// From how many names a take gathers on a table of its own: a thread more
// pays off only for many.
constexpr size_t kOwnTableFrom = 64;

// The process id in a name ".qx-deleted-PID-XXXXXX"; 0 for any other name.
pid_t Owner(std::string_view name) {
  const std::string_view prefix = PosixTrash::kPrefix;
  if (name.size() <= prefix.size() + 1 + kRandomPart || name.substr(0, prefix.size()) != prefix) {
    return 0;
  }
  const size_t dash = name.size() - kRandomPart - 1;
  if (name[dash] != '-') return 0;
  long long pid = 0;
  for (char c : name.substr(prefix.size(), dash - prefix.size())) {
    if (c < '0' || c > '9' || pid > 1'000'000'000) return 0;
    pid = pid * 10 + (c - '0');
  }
  return static_cast<pid_t>(pid);
}

// How many descriptors of deleted files may be held at once: half of what
// the process may open, so that the rest of the program keeps room, and no
// more than fit into the table that the process reserved (see
// ReserveDescriptorTable): growing it while threads run waits on the kernel.
size_t MostHeld() {
  constexpr size_t kCeiling = kReservedDescriptors * 3 / 4;
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kCeiling;
  return std::min<size_t>(static_cast<size_t>(limit.rlim_cur) / 2, kCeiling);
}

// Deletes a hidden folder and the files in it, a few at a time.
void DeleteFolder(const std::string& folder) {
  {
    Descriptor fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) return;
    std::vector<std::string> names;
    ReadNamesAt(fd.get(), &names);
    ForEachOnThreads(names.size(), [&](size_t i) {
      if (!IsDotOrDotDot(names[i])) unlinkat(fd.get(), names[i].c_str(), 0);
    });
  }
  rmdir(folder.c_str());
}

}  // namespace

// Gives back what a piece of work holds: the files of a hidden folder, or
// the last descriptors of deleted files, a few at a time.
void PosixTrash::Finish(const Work& work) {
  if (!work.folder.empty()) DeleteFolder(work.folder);
  ForEachOnThreads(work.descriptors.size(), [&](size_t i) { close(work.descriptors[i]); });
}

PosixTrash::~PosixTrash() {
  Settle();
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

std::vector<std::string> PosixTrash::Take(const std::string& dir,
                                          const std::vector<std::string>& names,
                                          const std::function<bool()>& stop) {
  const std::string folder_of_dir = dir.empty() ? "." : dir;
  Descriptor dir_fd(open(folder_of_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir_fd.valid()) return names;
  return TakeFrom(dir_fd.get(), dir, names, nullptr, stop);
}

std::vector<std::string> PosixTrash::TakeWanted(int dir_fd, const std::string& dir,
                                                const std::vector<std::string>& names,
                                                const Judge& wanted,
                                                const std::function<bool()>& stop) {
  return TakeFrom(dir_fd, dir, names, &wanted, stop);
}

std::vector<std::string> PosixTrash::TakeFrom(int dir_fd, const std::string& dir,
                                              const std::vector<std::string>& names,
                                              const Judge* wanted,
                                              const std::function<bool()>& stop) {
  size_t room = MostHeld();
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    room = held_ < room ? room - held_ : 0;
  }
  Gathered got;
  if (names.size() < kOwnTableFrom || !GatherOnOwnTable(dir_fd, names, wanted, stop, room, &got)) {
    got = Gather(dir_fd, names, wanted, stop, room);
    if (!got.closes.descriptors.empty()) Queue(std::move(got.closes));
  }
  std::vector<std::string> left = std::move(got.left);
  std::vector<std::string> not_moved = MoveIntoFolder(dir_fd, dir, got.to_move, stop);
  left.insert(left.end(), not_moved.begin(), not_moved.end());
  if (wanted == nullptr) {
    left.insert(left.end(), names.begin() + static_cast<std::ptrdiff_t>(got.looked), names.end());
  }
  return left;
}

PosixTrash::Gathered PosixTrash::Gather(int dir_fd, const std::vector<std::string>& names,
                                        const Judge* wanted, const std::function<bool()>& stop,
                                        size_t room) {
  Gathered got;
  size_t i = 0;
  for (; i < names.size(); ++i) {
    if (stop()) break;
    const char* name = names[i].c_str();
    struct stat st;
    if (got.closes.descriptors.size() >= room) {
      if (wanted == nullptr ||
          (fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && (*wanted)(names[i], st))) {
        got.to_move.push_back(names[i]);
      }
      continue;
    }
    const int fd = openat(dir_fd, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (wanted != nullptr) {
      if (fd < 0) continue;
      if (fstat(fd, &st) != 0 || !(*wanted)(names[i], st)) {
        close(fd);
        continue;
      }
    }
    // A descriptor below 3 would stand for a closed standard stream while it
    // is held: such a file is deleted by the caller.
    if (fd >= 0 && fd > 2 && unlinkat(dir_fd, name, 0) == 0) {
      got.closes.descriptors.push_back(fd);
      continue;
    }
    if (fd >= 0) close(fd);
    got.left.push_back(names[i]);
  }
  got.looked = i;
  return got;
}

bool PosixTrash::GatherOnOwnTable(int dir_fd, const std::vector<std::string>& names,
                                  const Judge* wanted, const std::function<bool()>& stop,
                                  size_t room, Gathered* got) {
  struct Handoff {
    std::mutex mutex;
    std::condition_variable changed;
    bool over = false;  // the thread has gathered, or cannot
    bool gathered = false;
    Gathered got;
  };
  const auto handoff = std::make_shared<Handoff>();
  const auto tell = [handoff](Gathered* result) {
    const std::lock_guard<std::mutex> lock(handoff->mutex);
    if (result != nullptr) {
      handoff->got = std::move(*result);
      handoff->gathered = true;
    }
    handoff->over = true;
    handoff->changed.notify_all();
  };
  // The caller waits until the thread has gathered: until then the thread
  // may use what the caller passed, the folder's descriptor among them.
  std::thread thread;
  try {
    thread = std::thread([this, handoff, tell, dir_fd, &names, wanted, &stop, room] {
      // The copy of the table holds the folder under the same number, which
      // is what `wanted` may use; every other copy goes at once.
      if (unshare(CLONE_FILES) != 0) return tell(nullptr);
      if (dir_fd > 3) close_range(3, static_cast<unsigned int>(dir_fd) - 1, 0);
      close_range(static_cast<unsigned int>(std::max(dir_fd + 1, 3)), ~0U, 0);
      Gathered result = Gather(dir_fd, names, wanted, stop, room);
      Work closes = std::move(result.closes);
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        held_ += closes.descriptors.size();
      }
      tell(&result);
      if (dir_fd > 2) close(dir_fd);
      Finish(closes);
      const std::lock_guard<std::mutex> lock(mutex_);
      held_ -= closes.descriptors.size();
      changed_.notify_all();
    });
  } catch (const std::system_error&) {
    return false;
  }
  std::unique_lock<std::mutex> lock(handoff->mutex);
  handoff->changed.wait(lock, [&handoff] { return handoff->over; });
  if (!handoff->gathered) {
    lock.unlock();
    thread.join();
    return false;
  }
  *got = std::move(handoff->got);
  lock.unlock();
  const std::lock_guard<std::mutex> own(mutex_);
  own_tables_.push_back(std::move(thread));
  return true;
}

std::vector<std::string> PosixTrash::MoveIntoFolder(int dir_fd, const std::string& dir,
                                                    const std::vector<std::string>& names,
                                                    const std::function<bool()>& stop) {
  if (names.empty()) return {};
  std::string pattern = JoinPath(dir, std::string(kPrefix) + std::to_string(getpid()) + "-XXXXXX");
  if (mkdtemp(pattern.data()) == nullptr) return names;
  Descriptor trash_fd(open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!trash_fd.valid()) {
    rmdir(pattern.c_str());
    return names;
  }
  std::vector<std::string> left;
  for (size_t i = 0; i < names.size(); ++i) {
    if (stop()) {
      left.insert(left.end(), names.begin() + static_cast<std::ptrdiff_t>(i), names.end());
      break;
    }
    const char* name = names[i].c_str();
    if (renameat(dir_fd, name, trash_fd.get(), name) != 0) left.push_back(names[i]);
  }
  Queue({std::move(pattern), {}});
  return left;
}

void PosixTrash::SweepAbandoned(int dir_fd, const std::string& dir,
                                const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    const pid_t owner = Owner(name);
    if (owner <= 0 || owner == getpid() || !ProcessHasEnded(owner)) continue;
    struct stat st;
    if (fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
        st.st_uid == geteuid()) {
      Queue({JoinPath(dir, name), {}});
    }
  }
}

void PosixTrash::Queue(Work work) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!thread_.joinable()) {
      try {
        thread_ = std::thread([this] { Run(); });
      } catch (const std::system_error&) {
        // No thread to be had: done here and now.
      }
    }
    if (thread_.joinable()) {
      held_ += work.descriptors.size();
      queue_.push_back(std::move(work));
      changed_.notify_all();
      return;
    }
  }
  Finish(work);
}

void PosixTrash::Settle() {
  std::vector<std::thread> own;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    own.swap(own_tables_);
  }
  for (std::thread& thread : own) thread.join();
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

void PosixTrash::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return ending_ || !queue_.empty(); });
    if (queue_.empty()) return;
    const Work work = std::move(queue_.front());
    queue_.pop_front();
    busy_ = true;
    lock.unlock();
    Finish(work);
    lock.lock();
    held_ -= work.descriptors.size();
    busy_ = false;
    changed_.notify_all();
  }
}

}  // namespace platform
