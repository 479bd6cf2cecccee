#include "platform/posix_tree_walker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/error_output.h"
#include "platform/path_match.h"
#include "platform/paths.h"
#include "platform/posix_descriptor.h"
#include "platform/posix_directory.h"
#include "platform/posix_replace.h"
#include "platform/process.h"
#include "platform/workers.h"

namespace platform {
namespace {

using SharedDescriptor = std::shared_ptr<const Descriptor>;

}  // namespace

// The replacements staged and not yet committed, in the order staged: each
// a temporary file made, written and given its attributes, that the commit
// syncs and renames over the file it replaces.
class ReplaceBatch {
 public:
  struct Staged {
    SharedDescriptor dir;
    std::string name;
    Descriptor old_file;  // the file now under `name`
    std::string contents;
    std::string label;
    dev_t device;
    ino_t inode;
    StagedTemp temp;
  };

  ReplaceBatch() = default;
  ReplaceBatch(const ReplaceBatch&) = delete;
  ReplaceBatch& operator=(const ReplaceBatch&) = delete;
  ~ReplaceBatch() { Discard(); }

  bool Full() const {
    return staged_.size() >= PosixTreeWalker::kBatchFiles || bytes_ >= PosixTreeWalker::kBatchBytes;
  }

  // The contents staged for the file `info` names, or null.
  const std::string* StagedFor(const struct stat& info) const {
    const Staged* staged = Find(info);
    return staged != nullptr ? &staged->contents : nullptr;
  }

  // Stages `contents` for the entry `name` of `dir`, which now holds the file
  // `info`, open as `old_file`. A replacement staged for that file before is
  // dropped: the new one was made from it. A file with several names is
  // rewritten in place at once and not kept. False (`reason` set) when it
  // fails; the file is then as it was.
  bool Add(SharedDescriptor dir, const std::string& name, const struct stat& info,
           Descriptor old_file, std::string contents, const std::string& label,
           std::string* reason) {
    std::erase_if(staged_, [&](const std::unique_ptr<Staged>& staged) {
      if (staged->device != info.st_dev || staged->inode != info.st_ino) return false;
      Remove(*staged);
      bytes_ -= staged->contents.size();
      return true;
    });
    auto staged = std::make_unique<Staged>(Staged{std::move(dir), name, std::move(old_file),
                                                  std::move(contents), label, info.st_dev,
                                                  info.st_ino, StagedTemp()});
    std::string detail;
    errno = 0;
    if (!StageContents(staged->dir->get(), staged->name, staged->old_file.get(), staged->contents,
                       &staged->temp, &detail)) {
      *reason = SystemReason(errno != 0 ? errno : EIO);
      if (!detail.empty()) *reason = detail + ": " + *reason;
      return false;
    }
    if (staged->temp.fd.valid()) {
      bytes_ += staged->contents.size();
      staged_.push_back(std::move(staged));
    }
    return true;
  }

  std::vector<ReplaceFailure> Commit() {
    std::vector<ReplaceFailure> failures;
    std::vector<bool> ok(staged_.size(), true);
    // The new data of every file on disk before any rename: one sync of the
    // file system. Where that fails, each file is synced on its own, so that
    // only those whose data did not reach the disk stay old.
    std::vector<int> temps;
    for (const auto& staged : staged_) temps.push_back(staged->temp.fd.get());
    const std::vector<int> sync_errors = Flush(temps);
    for (size_t i = 0; i < staged_.size(); ++i) {
      ok[i] = sync_errors[i] == 0;
      if (!ok[i]) failures.push_back({staged_[i]->label, SystemReason(sync_errors[i])});
    }
    // The renames. The old file of each is still held open, so that the
    // rename only changes the folder: the old file's space is given back
    // when it is closed below, not under the folder's lock (where a file
    // system that discards freed blocks at once waits on the disk).
    std::vector<Descriptor> old_files;
    std::vector<const Descriptor*> folders;
    for (size_t i = 0; i < staged_.size(); ++i) {
      Staged& staged = *staged_[i];
      if (ok[i] &&
          (!staged.temp.fd.Close() || renameat(staged.dir->get(), staged.temp.temp_name.c_str(),
                                               staged.dir->get(), staged.name.c_str()) != 0)) {
        ok[i] = false;
        failures.push_back({staged.label, SystemReason(errno)});
      }
      if (!ok[i]) {
        Remove(staged);
      } else if (std::find(folders.begin(), folders.end(), staged.dir.get()) == folders.end()) {
        folders.push_back(staged.dir.get());
      }
      old_files.push_back(std::move(staged.old_file));
    }
    // Giving back a file's space waits on the disk more than on the
    // processor: the old files are closed on the worker threads. One sync of
    // the file system then writes every folder touched, and costs less than
    // a sync of each. Where that fails, each folder is synced on its own;
    // some file systems cannot sync a folder, and the renames have been made
    // either way, so that is best effort.
    ForEachOnWorkers(old_files.size(), kClosesPerThread,
                     [&old_files](size_t i) { old_files[i].Close(); });
    std::vector<int> folder_fds;
    for (const Descriptor* folder : folders) folder_fds.push_back(folder->get());
    Flush(folder_fds);
    staged_.clear();
    bytes_ = 0;
    return failures;
  }

  // Removes every temporary file not yet renamed.
  void Discard() {
    for (const auto& staged : staged_) Remove(*staged);
    staged_.clear();
    bytes_ = 0;
  }

 private:
  static constexpr size_t kClosesPerThread = 16;

  const Staged* Find(const struct stat& info) const {
    for (const auto& staged : staged_) {
      if (staged->device == info.st_dev && staged->inode == info.st_ino) return staged.get();
    }
    return nullptr;
  }

  // Flushes what was written to each of `fds` (files or folders) to disk:
  // one sync of each file system they lie on, where that is known to write
  // everything a file system holds (a local one); each on its own elsewhere,
  // or where that sync fails. The errno of each one that failed, 0 for the
  // others.
  static std::vector<int> Flush(const std::vector<int>& fds) {
    std::vector<int> errors(fds.size(), 0);
    std::vector<dev_t> synced;
    for (size_t i = 0; i < fds.size(); ++i) {
      struct stat st;
      const bool known = fstat(fds[i], &st) == 0;
      if (known && std::find(synced.begin(), synced.end(), st.st_dev) != synced.end()) continue;
      if (known && IsLocalFileSystem(fds[i]) && syncfs(fds[i]) == 0) {
        synced.push_back(st.st_dev);
        // Those before it on the same file system were synced one by one.
        continue;
      }
      if (fsync(fds[i]) != 0) errors[i] = errno;
    }
    return errors;
  }

  static void Remove(Staged& staged) {
    const SavedErrno reason;
    if (staged.temp.temp_name.empty()) return;
    staged.temp.fd.Close();
    unlinkat(staged.dir->get(), staged.temp.temp_name.c_str(), 0);
  }

  std::vector<std::unique_ptr<Staged>> staged_;
  size_t bytes_ = 0;
};

namespace {

// The folder a walk started in: its descriptor, and its path with every link
// resolved, against which the targets of links are judged; and the batch its
// replacements are staged in.
struct Root {
  SharedDescriptor fd;
  std::string real;
  std::shared_ptr<ReplaceBatch> batch;
};

// Reads the whole regular file `fd` of `size` bytes (as its status told) in
// one call where it has not grown: a regular file reads short only at its end.
bool ReadRegularAt(int fd, off_t size, std::string* contents) {
  std::string data(static_cast<size_t>(size) + 1, '\0');
  size_t got = 0;
  for (;;) {
    const ssize_t n = pread(fd, data.data() + got, data.size() - got, static_cast<off_t>(got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    got += static_cast<size_t>(n);
    if (got < data.size()) break;
    data.resize(data.size() * 2);
  }
  data.resize(got);
  *contents = std::move(data);
  return true;
}

// The errors that say no folder is there, as against one that cannot be opened.
bool IsMissing(int error_number) { return error_number == ENOENT || error_number == ENOTDIR; }

// The part of `target` below `root` (both with every link resolved); false
// when `target` does not lie below it.
bool PathBelow(const std::string& root, const std::string& target, std::string* below) {
  if (root == "/") {
    *below = target.substr(1);
    return target.size() > 1 && target[0] == '/';
  }
  if (target.size() <= root.size() + 1 || target.compare(0, root.size(), root) != 0 ||
      target[root.size()] != '/') {
    return false;
  }
  *below = target.substr(root.size() + 1);
  return true;
}

std::string RealPath(const std::string& path) {
  std::unique_ptr<char, decltype(&free)> real(realpath(path.c_str(), nullptr), &free);
  return real ? std::string(real.get()) : std::string();
}

class PosixWalkFile : public WalkFile {
 public:
  PosixWalkFile(std::shared_ptr<ReplaceBatch> batch, SharedDescriptor dir, std::string name,
                Descriptor fd, const struct stat& info)
      : batch_(std::move(batch)),
        dir_(std::move(dir)),
        name_(std::move(name)),
        fd_(std::move(fd)),
        info_(info) {}

  bool Read(std::string* contents) override {
    if (const std::string* staged = batch_->StagedFor(info_)) {
      *contents = *staged;
      return true;
    }
    return WithReason(ReadRegularAt(fd_.get(), info_.st_size, contents));
  }

  bool StageReplace(const std::string& contents, const std::string& label) override {
    return batch_->Add(dir_, name_, info_, std::move(fd_), contents, label, &last_error_);
  }

  bool Replace(const std::string& contents) override {
    std::string detail;
    if (!WithReason(ReplaceContents(dir_->get(), name_, fd_.get(), contents, &detail), detail)) {
      return false;
    }
    // A file replaced through a temporary one is a new file: hold that one
    // from now on, so that a later read or rewrite sees the new contents.
    struct stat info;
    Descriptor replaced(OpenRegularAt(dir_->get(), name_, /*for_writing=*/true, &info));
    if (replaced.valid()) fd_ = std::move(replaced);
    return true;
  }

  std::string LastError() const override { return last_error_; }

 private:
  bool WithReason(bool ok, const std::string& detail = "") {
    if (!ok) {
      last_error_ = SystemReason(errno != 0 ? errno : EIO);
      if (!detail.empty()) last_error_ = detail + ": " + last_error_;
    }
    return ok;
  }

  std::shared_ptr<ReplaceBatch> batch_;
  SharedDescriptor dir_;
  std::string name_;
  Descriptor fd_;
  struct stat info_;  // as opened
  std::string last_error_;
};

WalkOpen Refusal(WalkOpenStatus status, int error_number = 0) {
  WalkOpen result;
  result.status = status;
  if (error_number != 0) result.reason = SystemReason(error_number);
  return result;
}

// Opens the regular file `name` of `dir` for the walk; `checked` is its
// status when the caller has just found it to be a regular file.
WalkOpen OpenRegularFile(const Root& root, const SharedDescriptor& dir, const std::string& name,
                         const struct stat* checked = nullptr) {
  struct stat info;
  if (checked != nullptr) info = *checked;
  Descriptor fd(checked != nullptr
                    ? OpenCheckedRegularAt(dir->get(), name, /*for_writing=*/true, &info)
                    : OpenRegularAt(dir->get(), name, /*for_writing=*/true, &info));
  if (!fd.valid()) {
    const int error_number = errno;
    if (error_number == EINVAL || error_number == EISDIR) {
      return Refusal(WalkOpenStatus::kNotRegular);
    }
    // Not a link when it was looked at, a link now: it is not followed.
    if (error_number == ELOOP) return Refusal(WalkOpenStatus::kLinkUnresolved, error_number);
    return Refusal(WalkOpenStatus::kCannotOpen, error_number);
  }
  WalkOpen opened;
  opened.status = WalkOpenStatus::kOpened;
  opened.file = std::make_unique<PosixWalkFile>(root.batch, dir, name, std::move(fd), info);
  return opened;
}

class PosixWalkDirectory : public WalkDirectory {
 public:
  PosixWalkDirectory(std::shared_ptr<const Root> root, SharedDescriptor fd, std::string real,
                     std::vector<DirEntry> entries)
      : root_(std::move(root)),
        fd_(std::move(fd)),
        real_(std::move(real)),
        entries_(std::move(entries)) {}

  std::vector<DirEntry> List(std::string_view name_pattern, unsigned mask) override {
    return SelectEntries(entries_, name_pattern, mask);
  }

  std::unique_ptr<WalkDirectory> OpenDirectory(const std::string& name,
                                               std::string* reason) override;

  WalkOpen OpenFile(const std::string& name, std::string_view link_pattern) override {
    struct stat info;
    if (fstatat(fd_->get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      return Refusal(WalkOpenStatus::kCannotOpen, errno);
    }
    if (S_ISLNK(info.st_mode)) return OpenLinkTarget(name, link_pattern);
    if (!S_ISREG(info.st_mode)) return Refusal(WalkOpenStatus::kNotRegular);
    return OpenRegularFile(*root_, fd_, name, &info);
  }

  std::vector<std::string> LeftoverTemporaries(std::string_view pattern) override {
    std::vector<std::string> found;
    leftovers_.clear();
    for (const DirEntry& entry : entries_) {
      std::string_view base;
      int pid = 0;
      if (entry.symlink || !ParseTempName(entry.name, &base, &pid)) continue;
      if (!NamesFileHere(base, pattern)) continue;
      struct stat info;
      if (fstatat(fd_->get(), entry.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
          !S_ISREG(info.st_mode) || info.st_nlink != 1 || !OwnedAsStaged(info, base) ||
          !ProcessHasEnded(pid)) {
        continue;
      }
      leftovers_.emplace_back(entry.name, info);
      found.push_back(entry.name);
    }
    return found;
  }

  bool RemoveLeftover(const std::string& name, std::string* reason) override {
    reason->clear();
    const auto listed =
        std::find_if(leftovers_.begin(), leftovers_.end(),
                     [&name](const auto& leftover) { return leftover.first == name; });
    struct stat now;
    if (listed == leftovers_.end() ||
        fstatat(fd_->get(), name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
        now.st_dev != listed->second.st_dev || now.st_ino != listed->second.st_ino ||
        !S_ISREG(now.st_mode)) {
      *reason = "no longer the file left";
      return false;
    }
    if (unlinkat(fd_->get(), name.c_str(), 0) != 0) {
      *reason = SystemReason(errno);
      return false;
    }
    return true;
  }

 private:
  // Whether `base`, the NAME of a temporary file, is the name of a file that
  // matches `pattern`, or the cut start of the name of one in this folder.
  bool NamesFileHere(std::string_view base, std::string_view pattern) const {
    if (WildcardMatch(pattern, base)) return true;
    if (base.size() < kTempBaseLength) return false;
    return std::any_of(entries_.begin(), entries_.end(), [&](const DirEntry& entry) {
      return entry.name.size() > base.size() && entry.name.compare(0, base.size(), base) == 0 &&
             WildcardMatch(pattern, entry.name);
    });
  }

  // A rewrite makes its file as this process's user and then gives it the
  // owner of the file it replaces where it may.
  bool OwnedAsStaged(const struct stat& temp, std::string_view base) const {
    if (temp.st_uid == geteuid()) return true;
    struct stat file;
    return fstatat(fd_->get(), std::string(base).c_str(), &file, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(file.st_mode) && file.st_uid == temp.st_uid;
  }

  // The target of the link `name`, judged by its path with every link
  // resolved and then opened by walking down from the root, so that what is
  // opened is what was judged or nothing.
  WalkOpen OpenLinkTarget(const std::string& name, std::string_view link_pattern) {
    const std::string target = RealPath(JoinPath(real_, name));
    if (target.empty()) return Refusal(WalkOpenStatus::kLinkUnresolved, errno);
    std::string below;
    if (!PathBelow(root_->real, target, &below)) return Refusal(WalkOpenStatus::kLinkOutsideTree);
    if (!WildcardMatch(link_pattern, BaseName(target))) {
      return Refusal(WalkOpenStatus::kLinkNoMatch);
    }
    std::vector<std::string> components = SplitComponents(below);
    const std::string file_name = components.back();
    components.pop_back();
    SharedDescriptor dir = root_->fd;
    for (const std::string& component : components) {
      Descriptor next(OpenDirectoryAt(dir->get(), component));
      if (!next.valid()) return Refusal(WalkOpenStatus::kLinkUnresolved, errno);
      dir = std::make_shared<const Descriptor>(std::move(next));
    }
    return OpenRegularFile(*root_, dir, file_name);
  }

  std::shared_ptr<const Root> root_;
  SharedDescriptor fd_;
  std::string real_;
  std::vector<DirEntry> entries_;
  // What LeftoverTemporaries found, with the status it found.
  std::vector<std::pair<std::string, struct stat>> leftovers_;
};

// The folder `fd` of the walk from `root`, its entries read now.
std::unique_ptr<WalkDirectory> MakeDirectory(std::shared_ptr<const Root> root, SharedDescriptor fd,
                                             std::string real, std::string* reason) {
  std::vector<DirEntry> entries;
  if (!ReadEntriesAt(fd->get(), &entries)) {
    *reason = SystemReason(errno);
    return nullptr;
  }
  return std::make_unique<PosixWalkDirectory>(std::move(root), std::move(fd), std::move(real),
                                              std::move(entries));
}

std::unique_ptr<WalkDirectory> PosixWalkDirectory::OpenDirectory(const std::string& name,
                                                                 std::string* reason) {
  reason->clear();
  Descriptor sub(OpenDirectoryAt(fd_->get(), name));
  if (!sub.valid()) {
    if (!IsMissing(errno)) *reason = SystemReason(errno);
    return nullptr;
  }
  return MakeDirectory(root_, std::make_shared<const Descriptor>(std::move(sub)),
                       JoinPath(real_, name), reason);
}

}  // namespace

PosixTreeWalker::PosixTreeWalker(FileSystem& names)
    : names_(names), batch_(std::make_shared<ReplaceBatch>()) {}

PosixTreeWalker::~PosixTreeWalker() = default;

bool PosixTreeWalker::CommitDue() const { return batch_->Full(); }

std::vector<ReplaceFailure> PosixTreeWalker::CommitReplacements() { return batch_->Commit(); }

std::unique_ptr<WalkDirectory> PosixTreeWalker::OpenTree(const std::string& path,
                                                         std::string* reason) {
  reason->clear();
  const std::string resolved = names_.Resolve(path);
  const std::string open_path = resolved.empty() ? "." : resolved;
  Descriptor fd(open(open_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) {
    if (!IsMissing(errno)) *reason = SystemReason(errno);
    return nullptr;
  }
  auto root = std::make_shared<Root>();
  root->batch = batch_;
  root->real = RealPath(open_path);
  struct stat opened;
  struct stat named;
  if (root->real.empty()) {
    *reason = SystemReason(errno);
    return nullptr;
  }
  // The path must still name the folder that was opened, or the targets of
  // links would be judged against another one.
  if (fstat(fd.get(), &opened) != 0 || stat(root->real.c_str(), &named) != 0 ||
      opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) {
    *reason = SystemReason(ESTALE);
    return nullptr;
  }
  root->fd = std::make_shared<const Descriptor>(std::move(fd));
  const SharedDescriptor root_fd = root->fd;
  std::string real = root->real;
  return MakeDirectory(std::move(root), root_fd, std::move(real), reason);
}

}  // namespace platform
