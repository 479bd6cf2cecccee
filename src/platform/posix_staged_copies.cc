#include "platform/posix_staged_copies.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

#include "platform/posix_copy.h"

namespace platform {

FileIdentity FileIdentity::Of(const struct stat& st) {
  return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

bool FileIdentity::operator==(const FileIdentity& other) const {
  const auto same = [](const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
  };
  return device == other.device && inode == other.inode && size == other.size &&
         same(modified, other.modified) && same(changed, other.changed);
}

bool LinkUnnamedFile(int fd, int dir_fd, const char* name) {
  // From the descriptor itself where the kernel lets a process name what it
  // opened (Linux 6.10 on); elsewhere that asks for a privilege, and a link
  // through /proc does not. The first refusal settles it for the process.
  static std::atomic<bool> from_descriptor{true};
  if (from_descriptor.load(std::memory_order_relaxed)) {
    if (linkat(fd, "", dir_fd, name, AT_EMPTY_PATH) == 0) return true;
    if (errno != ENOENT && errno != EPERM) return false;
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  if (linkat(AT_FDCWD, path.c_str(), dir_fd, name, AT_SYMLINK_FOLLOW) != 0) return false;
  from_descriptor.store(false, std::memory_order_relaxed);
  return true;
}

void PosixCopyStager::Start(std::vector<Copy> copies) {
  Discard();
  if (copies.empty()) return;
  entries_.reserve(copies.size());
  for (Copy& copy : copies) entries_.emplace_back(std::move(copy));
  running_ = kWorkers;
  for (size_t i = 0; i < kWorkers; ++i) {
    try {
      threads_.emplace_back(&PosixCopyStager::Run, this);
    } catch (const std::system_error&) {
      // No more threads to be had: those started stage the list.
      const std::lock_guard<std::mutex> lock(mutex_);
      running_ -= kWorkers - i;
      finished_ = running_ == 0;
      break;
    }
  }
  if (threads_.empty()) entries_.clear();  // the copies are made as usual
}

bool PosixCopyStager::Active() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return taken_ < entries_.size();
}

PosixCopyStager::Staged PosixCopyStager::Take(const std::string& from, const std::string& to) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (taken_ >= entries_.size()) return Staged();
  Entry& entry = entries_[taken_];
  if (entry.copy.from != from || entry.copy.to != to) {
    lock.unlock();
    Discard();
    return Staged();
  }
  if (taken_ >= done_ && !finished_) {
    // The copies have caught up with the staging: they wait until a few
    // more are ready, so that the two threads do not wake each other for
    // every file.
    wanted_ = std::min(taken_ + kWakeBatch, entries_.size());
    ready_.wait(lock,
                [&] { return done_ >= wanted_ || finished_ || (waiting_ && done_ > taken_); });
    wanted_ = 0;
  }
  Staged staged;
  if (entry.state == State::kStaged) {
    staged.file = std::move(entry.file);
    staged.folder_fd = entry.folder->fd.get();
    staged.folder_device = entry.folder->device;
    staged.folder_inode = entry.folder->inode;
    staged.source = entry.source;
    held_ -= entry.bytes;
  }
  ++taken_;
  if (waiting_ && RoomFor(waiting_index_, waiting_bytes_, kWakeBatch)) room_.notify_one();
  return staged;
}

void PosixCopyStager::Settle() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (threads_.empty()) return;
  wanted_ = entries_.size();  // so that the threads tell when they wait
  ready_.wait(lock, [&] { return finished_ || (waiting_ && filling_ == 0); });
  wanted_ = 0;
}

void PosixCopyStager::Discard() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  room_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
  entries_.clear();  // the unnamed files go with their descriptors
  folders_.clear();
  next_ = 0;
  ended_ = false;
  taken_ = 0;
  done_ = 0;
  wanted_ = 0;
  held_ = 0;
  running_ = 0;
  filling_ = 0;
  finished_ = false;
  waiting_ = false;
  stop_ = false;
}

void PosixCopyStager::Run() {
  Folder* folder = nullptr;
  for (;;) {
    std::unique_lock<std::mutex> claim(claim_);
    if (ended_ || next_ >= entries_.size()) break;
    const size_t index = next_++;
    Descriptor source;
    struct stat st;
    const Step step = Hold(index, 0) ? Prepare(index, &folder, &source, &st) : Step::kEnd;
    if (step == Step::kEnd) {
      ended_ = true;
      break;
    }
    claim.unlock();
    if (step == Step::kFill && !Fill(index, folder, source, st)) {
      claim.lock();
      ended_ = true;
      break;
    }
  }
  const std::lock_guard<std::mutex> lock(mutex_);
  if (--running_ == 0) finished_ = true;
  ready_.notify_one();
}

bool PosixCopyStager::RoomFor(size_t index, off_t bytes, size_t files) const {
  return index + files <= taken_ + kMostFiles && held_ + bytes <= kMostBytes;
}

bool PosixCopyStager::Hold(size_t index, off_t bytes) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!stop_ && !RoomFor(index, bytes, 1)) {
    // Full: the thread waits until a few copies have taken theirs, so that
    // the two threads do not wake each other for every file.
    waiting_ = true;
    waiting_index_ = index;
    waiting_bytes_ = bytes;
    if (wanted_ != 0) ready_.notify_one();
    room_.wait(lock, [&] { return stop_ || RoomFor(index, bytes, kWakeBatch); });
    waiting_ = false;
  }
  if (stop_) return false;
  held_ += bytes;
  return true;
}

void PosixCopyStager::Done(Entry& entry, State state, bool filled) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (filled) --filling_;
  if (state == State::kNotStaged) {
    held_ -= entry.bytes;
    entry.bytes = 0;
    entry.file = Descriptor();
  }
  entry.state = state;
  while (done_ < entries_.size() && entries_[done_].state != State::kWaiting) ++done_;
  if (wanted_ != 0 && (done_ >= wanted_ || waiting_)) ready_.notify_one();
}

PosixCopyStager::Folder* PosixCopyStager::OpenFolder(const std::string& path, Folder* last) {
  if (last != nullptr && last->path == path) return last;
  for (Folder& folder : folders_) {
    if (folder.path == path) return &folder;
  }
  Descriptor fd(open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat st;
  if (!fd.valid() || fstat(fd.get(), &st) != 0) return nullptr;
  return &folders_.emplace_back(path, std::move(fd), st.st_dev, st.st_ino);
}

PosixCopyStager::Step PosixCopyStager::Prepare(size_t index, Folder** folder, Descriptor* source,
                                               struct stat* st) {
  Entry& entry = entries_[index];
  if (stop_ || IsInterrupted(interruption_)) return Step::kEnd;
  // Opened as a copy opens its source: without waiting, and only a regular
  // file is taken.
  *source =
      Descriptor(open(entry.copy.source.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!source->valid() || fstat(source->get(), st) != 0 || !S_ISREG(st->st_mode) ||
      st->st_size > kMostBytes) {
    Done(entry, State::kNotStaged);
    return Step::kNext;
  }
  if (!Hold(index, st->st_size)) return Step::kEnd;
  entry.bytes = st->st_size;
  *folder = OpenFolder(entry.copy.folder, *folder);
  if (*folder == nullptr || !(*folder)->unnamed_files) {
    Done(entry, State::kNotStaged);
    return Step::kNext;
  }
  // A copy must never fail for the space that staging holds: on a nearly
  // full disk nothing more is staged.
  off_t held;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    held = held_;
  }
  if (LowOnSpace((*folder)->path, held)) {
    Done(entry, State::kNotStaged);
    return Step::kEnd;
  }
  const std::lock_guard<std::mutex> lock(mutex_);
  ++filling_;
  return Step::kFill;
}

bool PosixCopyStager::Fill(size_t index, Folder* folder, const Descriptor& source,
                           const struct stat& st) {
  Entry& entry = entries_[index];
  const auto stop = [this] { return stop_.load() || IsInterrupted(interruption_); };
  // The permission bits of a new target, through the umask, as a copy that
  // makes it gives them.
  entry.file = Descriptor(
      openat(folder->fd.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, st.st_mode & 0777));
  if (!entry.file.valid()) {
    const int reason = errno;
    if (reason == EOPNOTSUPP || reason == EISDIR || reason == EINVAL) {
      folder->unnamed_files = false;
    }
    Done(entry, State::kNotStaged, /*filled=*/true);
    return !ShortOfRoom(reason);
  }
  if (!CopyAll(source.get(), entry.file.get(), stop)) {
    const int reason = errno;
    Done(entry, State::kNotStaged, /*filled=*/true);
    return !stop() && !ShortOfRoom(reason);
  }
  entry.folder = folder;
  entry.source = FileIdentity::Of(st);
  Done(entry, State::kStaged, /*filled=*/true);
  return !stop();
}

}  // namespace platform
