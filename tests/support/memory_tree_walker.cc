/*
 * Walks a tree of a MemoryFileSystem through the platform's walk interface. OpenTree yields a
 * directory object that lists its entries, opens subdirectories as objects of the same type, and
 * opens files for reading and replacing. The real path of the root is handed down unchanged,
 * because each symbolic link to a file is judged against it.
 */
#include "support/memory_tree_walker.h"

#include <cerrno>
#include <utility>

#include "platform/error_output.h"
#include "platform/path_match.h"
#include "platform/paths.h"

namespace test_support {
namespace {

using platform::DirEntry;
using platform::JoinPath;
using platform::SystemReason;
using platform::WalkOpen;
using platform::WalkOpenStatus;

// An error_number of 0 leaves the reason as WalkOpen sets it up, for refusals that come from a
// rule of the walk and not from a system error.
WalkOpen Refusal(WalkOpenStatus status, int error_number = 0) {
  WalkOpen result;
  result.status = status;
  if (error_number != 0) result.reason = SystemReason(error_number);
  return result;
}

class MemoryWalkFile : public platform::WalkFile {
 public:
  MemoryWalkFile(MemoryFileSystem& fs, std::string path) : fs_(fs), path_(std::move(path)) {}

  bool Read(std::string* contents) override {
    return fs_.ReadFile(path_, /*for_writing=*/true, contents);
  }
  bool Replace(const std::string& contents) override { return fs_.ReplaceFile(path_, contents); }
  std::string LastError() const override { return fs_.LastError(); }

 private:
  MemoryFileSystem& fs_;
  std::string path_;
};

class MemoryWalkDirectory : public platform::WalkDirectory {
 public:
  MemoryWalkDirectory(MemoryFileSystem& fs, std::string root_real, std::string path)
      : fs_(fs), root_real_(std::move(root_real)), path_(std::move(path)) {}

  std::vector<DirEntry> List(std::string_view name_pattern, unsigned mask) override {
    return fs_.Search(JoinPath(path_, name_pattern), mask);
  }

  std::unique_ptr<platform::WalkDirectory> OpenDirectory(const std::string& name,
                                                         std::string* reason) override {
    reason->clear();
    const std::string sub = JoinPath(path_, name);
    DirEntry entry;
    // A symbolic link to a directory is not followed, which keeps the walk in the tree and out of
    // link cycles. The null result comes with an empty reason.
    if (!fs_.Stat(sub, &entry) || !entry.is_directory() || entry.symlink) return nullptr;
    return std::make_unique<MemoryWalkDirectory>(fs_, root_real_, sub);
  }

  WalkOpen OpenFile(const std::string& name, std::string_view link_pattern) override {
    std::string path = JoinPath(path_, name);
    DirEntry entry;
    if (!fs_.Stat(path, &entry)) return Refusal(WalkOpenStatus::kCannotOpen, ENOENT);
    if (entry.symlink) {
      const std::string target = fs_.RealPath(path);
      if (target.empty()) return Refusal(WalkOpenStatus::kLinkUnresolved, ENOENT);
      // The slash at the end makes the comparison stop at a whole path component: for root "/t"
      // the prefix is "/t/", so "/tree/a" is outside although it begins with "/t". A root of "/"
      // already ends in its slash.
      const std::string prefix = root_real_ == "/" ? "/" : root_real_ + "/";
      if (target.size() <= prefix.size() || target.compare(0, prefix.size(), prefix) != 0) {
        return Refusal(WalkOpenStatus::kLinkOutsideTree);
      }
      // The pattern is held against the name of the target, not that of the link.
      if (!platform::WildcardMatch(link_pattern, platform::BaseName(target))) {
        return Refusal(WalkOpenStatus::kLinkNoMatch);
      }
      // From here on the file object works on the target, so Replace rewrites that file and leaves
      // the link in place.
      path = target;
    }
    if (entry.special || entry.is_directory()) return Refusal(WalkOpenStatus::kNotRegular);
    if ((entry.attributes & platform::kReadOnly) != 0) {
      return Refusal(WalkOpenStatus::kCannotOpen, EACCES);
    }
    WalkOpen opened;
    opened.status = WalkOpenStatus::kOpened;
    opened.file = std::make_unique<MemoryWalkFile>(fs_, path);
    return opened;
  }

 private:
  MemoryFileSystem& fs_;
  std::string root_real_;
  std::string path_;
};

}  // namespace

std::unique_ptr<platform::WalkDirectory> MemoryTreeWalker::OpenTree(const std::string& path,
                                                                    std::string* reason) {
  reason->clear();
  if (!fs_.IsDir(path)) return nullptr;
  // The real path serves only the check of link targets; entries are named below the full path.
  return std::make_unique<MemoryWalkDirectory>(fs_, fs_.RealPath(path), fs_.FullPath(path));
}

}  // namespace test_support
