#include "platform/posix_tree_walker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/error_output.h"
#include "platform/path_match.h"
#include "platform/paths.h"
#include "platform/posix_descriptor.h"
#include "platform/posix_directory.h"
#include "platform/posix_replace.h"

namespace platform {
namespace {

using SharedDescriptor = std::shared_ptr<const Descriptor>;

// The folder a walk started in: its descriptor, and its path with every link
// resolved, against which the targets of links are judged.
struct Root {
  SharedDescriptor fd;
  std::string real;
};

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
  PosixWalkFile(SharedDescriptor dir, std::string name, Descriptor fd)
      : dir_(std::move(dir)), name_(std::move(name)), fd_(std::move(fd)) {}

  bool Read(std::string* contents) override { return Note(ReadAllAt(fd_.get(), contents)); }

  bool Replace(const std::string& contents) override {
    std::string detail;
    if (!Note(ReplaceContents(dir_->get(), name_, fd_.get(), contents, &detail), detail)) {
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
  bool Note(bool ok, const std::string& detail = "") {
    if (!ok) {
      last_error_ = SystemReason(errno != 0 ? errno : EIO);
      if (!detail.empty()) last_error_ = detail + ": " + last_error_;
    }
    return ok;
  }

  SharedDescriptor dir_;
  std::string name_;
  Descriptor fd_;
  std::string last_error_;
};

WalkOpen Refusal(WalkOpenStatus status, int error_number = 0) {
  WalkOpen result;
  result.status = status;
  if (error_number != 0) result.reason = SystemReason(error_number);
  return result;
}

// Opens the regular file `name` of `dir` for the walk.
WalkOpen OpenRegularFile(const SharedDescriptor& dir, const std::string& name) {
  struct stat info;
  Descriptor fd(OpenRegularAt(dir->get(), name, /*for_writing=*/true, &info));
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
  opened.file = std::make_unique<PosixWalkFile>(dir, name, std::move(fd));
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
    return OpenRegularFile(fd_, name);
  }

 private:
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
    return OpenRegularFile(dir, file_name);
  }

  std::shared_ptr<const Root> root_;
  SharedDescriptor fd_;
  std::string real_;
  std::vector<DirEntry> entries_;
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
