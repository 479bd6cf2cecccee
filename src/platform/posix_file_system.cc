#include "platform/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <utility>

#include "platform/ascii_case.h"
#include "platform/error_output.h"
#include "platform/path_match.h"
#include "platform/paths.h"
#include "platform/posix_copy.h"
#include "platform/posix_descriptor.h"
#include "platform/posix_directory.h"
#include "platform/posix_folder_names.h"
#include "platform/posix_replace.h"
#include "platform/process.h"
#include "platform/search_order.h"

namespace platform {
namespace {

bool LStat(const std::string& path, struct stat* st) {
  return !path.empty() && lstat(path.c_str(), st) == 0;
}

bool FollowStat(const std::string& path, struct stat* st) {
  return !path.empty() && stat(path.c_str(), st) == 0;
}

bool EntryAttributes(const std::string& path, const std::string& name, DirEntry* entry) {
  return EntryAttributesAt(AT_FDCWD, path, name, entry);
}

// Where data written to `resolved` really goes: a symbolic link is followed
// to its target, so the link itself stays. False for a dangling link.
bool WriteTarget(const std::string& resolved, std::string* target) {
  struct stat st;
  if (!LStat(resolved, &st) || !S_ISLNK(st.st_mode)) {
    *target = resolved;
    return true;
  }
  std::unique_ptr<char, decltype(&free)> real(realpath(resolved.c_str(), nullptr), &free);
  if (!real) return false;
  *target = real.get();
  return true;
}

// A refusal of this layer's own that no errno names.
constexpr const char kNotRegularFile[] = "Not a regular file";

// Opens the folder that holds `target`. Its entry of that name, when there
// is one, must be a regular file (EINVAL otherwise) that is not read-only;
// `existing` gets its status (and is left alone when there is none).
bool OpenTargetFolder(const std::string& target, Descriptor* dir_fd, struct stat* existing,
                      bool* exists) {
  const std::string dir = DirName(target);
  *dir_fd = Descriptor(open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir_fd->valid()) return false;
  *exists = fstatat(dir_fd->get(), BaseName(target).c_str(), existing, AT_SYMLINK_NOFOLLOW) == 0;
  if (!*exists) return errno == ENOENT;
  if (S_ISDIR(existing->st_mode)) return Refuse(EISDIR);
  if (!S_ISREG(existing->st_mode)) return Refuse(EINVAL);
  if (IsReadOnlyMode(existing->st_mode)) return Refuse(EACCES);
  return true;
}

// Writes `contents` to a regular file, made when no entry of that name exists.
// Anything else (a FIFO, a device, a socket) is refused without writing: a
// FIFO without a reader would hold the program in its open. The name is
// checked before the open, the open never waits (O_NONBLOCK) and its result
// is checked again, so an entry swapped in between changes nothing. A new
// file is created exclusively, so a dangling link is not followed to make a
// file somewhere else: it leads to no file, as in the in-memory file system.
// `refusal` gets kNotRegularFile when the refusal is this layer's own;
// otherwise errno tells why.
bool OpenAndWrite(const std::string& path, const std::string& contents, bool append,
                  const char** refusal, Descriptor* keep = nullptr, struct stat* kept = nullptr) {
  if (path.empty()) return Refuse(ENOENT);
  int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (append ? O_APPEND : 0);
  struct stat st;
  if (FollowStat(path, &st)) {
    if (S_ISDIR(st.st_mode)) return Refuse(EISDIR);
    if (!S_ISREG(st.st_mode)) {
      *refusal = kNotRegularFile;
      return false;
    }
    if (IsReadOnlyMode(st.st_mode)) return Refuse(EACCES);
  } else if (errno != ENOENT) {
    return false;
  } else if (LStat(path, &st)) {
    return Refuse(ENOENT);
  } else {
    flags |= O_CREAT | O_EXCL;
  }
  Descriptor fd(open(path.c_str(), flags, 0666));
  if (!fd.valid()) return false;
  struct stat opened;
  if (fstat(fd.get(), &opened) != 0) return false;
  if (!S_ISREG(opened.st_mode)) {
    *refusal = kNotRegularFile;
    return false;
  }
  // O_NONBLOCK changes nothing for a regular file; it only kept the open
  // from waiting. The file is emptied only now that it is known to be one.
  if (!append && ftruncate(fd.get(), 0) != 0) return false;
  if (!WriteAll(fd.get(), contents)) {
    const SavedErrno reason;
    fd.Close();
    return false;
  }
  if (keep != nullptr && fd.get() > STDERR_FILENO && IsLocalFileSystem(fd.get())) {
    *keep = std::move(fd);
    *kept = opened;
    return true;
  }
  return fd.Close();
}

}  // namespace

std::vector<DirEntry> PosixFileSystem::Search(const std::string& pattern, unsigned mask) {
  std::string dir;
  std::string name_pattern;
  SplitSearchPattern(pattern, &dir, &name_pattern);
  if (name_pattern.empty()) return {};
  const std::string resolved_dir = Resolve(dir);
  const std::string list_dir = resolved_dir.empty() ? "." : resolved_dir;
  Descriptor dir_fd(open(list_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  std::vector<DirEntry> all;
  // Only names the pattern admits are looked at: a pattern such as "*.KPU"
  // in a folder of other files costs one system call a file found.
  const auto named = [&](std::string_view name) { return WildcardMatch(name_pattern, name); };
  if (!dir_fd.valid() || !ReadEntriesAt(dir_fd.get(), &all, named)) return {};
  return SelectEntries(all, name_pattern, mask);
}

bool PosixFileSystem::Exists(const std::string& path) {
  struct stat st;
  return LStat(Resolve(path), &st);
}

bool PosixFileSystem::Stat(const std::string& path, DirEntry* entry) {
  const std::string resolved = Resolve(path);
  return EntryAttributes(resolved, BaseName(resolved), entry);
}

bool PosixFileSystem::WithReason(bool ok, const std::string& detail) {
  if (!ok) {
    last_error_ = SystemReason(errno != 0 ? errno : EIO);
    if (!detail.empty()) last_error_ = detail + ": " + last_error_;
  }
  return ok;
}

bool PosixFileSystem::FailForFile() {
  return errno == EINVAL ? FailWith(kNotRegularFile) : WithReason(false);
}

bool PosixFileSystem::FailWith(const char* reason) {
  last_error_ = reason;
  return false;
}

bool PosixFileSystem::MakeDir(const std::string& path) {
  const std::string resolved = Resolve(path);
  if (resolved.empty()) return WithReason(Refuse(ENOENT));
  return WithReason(mkdir(resolved.c_str(), 0777) == 0);
}

bool PosixFileSystem::DeleteFile(const std::string& path) {
  const Resolution resolution = ResolvePath(path);
  if (resolution.missing) return WithReason(Refuse(ENOENT));
  const std::string& resolved = resolution.path;
  DirEntry entry;
  if (!EntryAttributes(resolved, BaseName(resolved), &entry)) return WithReason(false);
  if (entry.is_directory()) return WithReason(Refuse(EISDIR));
  if ((entry.attributes & kReadOnly) != 0) return WithReason(Refuse(EACCES));
  return WithReason(unlink(resolved.c_str()) == 0);
}

void PosixFileSystem::DeleteFilesIn(const std::string& dir, const std::function<bool()>& stop) {
  const std::string folder = Resolve(dir);
  Descriptor dir_fd(
      open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  std::vector<std::string> names;
  if (!dir_fd.valid() || !ReadNamesAt(dir_fd.get(), &names)) return;
  // Each entry is judged as DeleteFile judges it, relative to the folder's
  // descriptor: a link by what it leads to, and removed as a link.
  for (const std::string& name : names) {
    if (stop()) return;
    if (IsDotOrDotDot(name)) continue;
    struct stat st;
    if (fstatat(dir_fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    bool deletable = S_ISREG(st.st_mode) && !IsReadOnlyMode(st.st_mode);
    if (!S_ISREG(st.st_mode)) {
      DirEntry entry;
      deletable = EntryAttributesAt(dir_fd.get(), name, name, &entry) && !entry.is_directory() &&
                  (entry.attributes & kReadOnly) == 0;
    }
    if (deletable) unlinkat(dir_fd.get(), name.c_str(), 0);
  }
}

bool PosixFileSystem::Rename(const std::string& from, const std::string& to) {
  const std::string source = Resolve(from);
  struct stat source_stat;
  if (!LStat(source, &source_stat)) return WithReason(false);
  std::string target = Resolve(to);
  struct stat target_stat;
  if (LStat(target, &target_stat)) {
    if (target_stat.st_dev == source_stat.st_dev && target_stat.st_ino == source_stat.st_ino) {
      // The target names the source itself, found case-blind: a change of
      // spelling only. Rename to the name as given.
      const std::string spelled = JoinPath(DirName(target), BaseName(to));
      if (spelled == source || BaseName(to).empty()) return true;
      target = spelled;
    } else {
      DirEntry existing;
      if (!EntryAttributes(target, BaseName(target), &existing)) return WithReason(false);
      if (existing.is_directory()) return WithReason(Refuse(EISDIR));
      if ((existing.attributes & kReadOnly) != 0) return WithReason(Refuse(EACCES));
    }
  }
  return WithReason(rename(source.c_str(), target.c_str()) == 0);
}

bool PosixFileSystem::CopyFile(const std::string& from, const std::string& to) {
  // Opened without waiting: a FIFO as the source cannot hold the copy up.
  Descriptor source(open(Resolve(from).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!source.valid()) return WithReason(false);
  struct stat source_stat;
  if (fstat(source.get(), &source_stat) != 0) return WithReason(false);
  if (S_ISDIR(source_stat.st_mode)) return WithReason(Refuse(EISDIR));
  if (!S_ISREG(source_stat.st_mode)) return FailWith(kNotRegularFile);
  std::string target;
  if (!WriteTarget(Resolve(to), &target)) return WithReason(false);
  Descriptor dir_fd;
  struct stat existing;
  bool exists = false;
  if (!OpenTargetFolder(target, &dir_fd, &existing, &exists)) return FailForFile();
  const auto interrupted = [this] { return IsInterrupted(interruption_); };
  const auto copy = [&](int fd) { return CopyAll(source.get(), fd, interrupted); };
  // The copy is not synced: like the platform copy it stands for, it makes
  // no promise about a crash, only about a failure. Nor does it keep the
  // extended attributes of the target it replaces.
  std::string detail;
  return WithReason(ReplaceThroughTemp(dir_fd.get(), BaseName(target), exists ? &existing : nullptr,
                                       /*attributes_fd=*/-1, copy, source_stat.st_mode & 0777,
                                       /*sync=*/false, &detail),
                    detail);
}

bool PosixFileSystem::ReadFile(const std::string& path, bool for_writing, std::string* contents) {
  const std::string resolved = Resolve(path);
  struct stat st;
  if (!FollowStat(resolved, &st)) return WithReason(false);
  if (S_ISDIR(st.st_mode)) return WithReason(Refuse(EISDIR));
  if (!S_ISREG(st.st_mode)) return FailWith(kNotRegularFile);
  if (for_writing && IsReadOnlyMode(st.st_mode)) return WithReason(Refuse(EACCES));
  // Opened without waiting, and checked again on the descriptor: the entry
  // may have become a FIFO or device since the check above.
  const int flags = (for_writing ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  Descriptor fd(open(resolved.c_str(), flags));
  if (!fd.valid()) return WithReason(false);
  if (fstat(fd.get(), &st) != 0) return WithReason(false);
  if (S_ISDIR(st.st_mode)) return WithReason(Refuse(EISDIR));
  if (!S_ISREG(st.st_mode)) return FailWith(kNotRegularFile);
  return WithReason(ReadAllAt(fd.get(), contents));
}

bool PosixFileSystem::WriteFile(const std::string& path, const std::string& contents) {
  const char* refusal = nullptr;
  const bool ok = OpenAndWrite(Resolve(path), contents, /*append=*/false, &refusal);
  return refusal != nullptr ? FailWith(refusal) : WithReason(ok);
}

bool PosixFileSystem::AppendFile(const std::string& path, const std::string& contents) {
  // A build log gets thousands of records: the file last appended to stays
  // open for as long as its path, as spelled, still leads to that very file
  // and the file may still be written, so each record costs one lstat of the
  // path and one write instead of a whole open and close.
  struct stat st;
  if (held_append_.valid() && path == held_append_path_) {
    if (LStat(path, &st) && S_ISREG(st.st_mode) && !IsReadOnlyMode(st.st_mode) &&
        st.st_dev == held_append_file_.st_dev && st.st_ino == held_append_file_.st_ino) {
      return WithReason(WriteAll(held_append_.get(), contents));
    }
  }
  held_append_ = Descriptor();
  const std::string resolved = Resolve(path);
  const char* refusal = nullptr;
  Descriptor* keep = resolved == path ? &held_append_ : nullptr;
  const bool ok =
      OpenAndWrite(resolved, contents, /*append=*/true, &refusal, keep, &held_append_file_);
  if (held_append_.valid()) held_append_path_ = path;
  return refusal != nullptr ? FailWith(refusal) : WithReason(ok);
}

bool PosixFileSystem::ReplaceFile(const std::string& path, const std::string& contents) {
  std::string target;
  if (!WriteTarget(Resolve(path), &target)) return WithReason(false);
  Descriptor dir_fd;
  struct stat existing;
  bool exists = false;
  if (!OpenTargetFolder(target, &dir_fd, &existing, &exists)) return FailForFile();
  // Held open for its attributes and, for a file with several names, for the
  // rewrite in place; one that cannot be read is not replaced, since what it
  // carries could not be kept.
  Descriptor existing_fd;
  if (exists) {
    existing_fd = Descriptor(OpenRegularAt(dir_fd.get(), BaseName(target),
                                           /*for_writing=*/false, &existing));
    if (!existing_fd.valid()) return FailForFile();
  }
  std::string detail;
  return WithReason(
      ReplaceContents(dir_fd.get(), BaseName(target), existing_fd.get(), contents, &detail),
      detail);
}

std::string PosixFileSystem::FullPath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return FoldAbsolutePath(path);
  return LexicalFullPath(CurrentDirectory(), path);
}

std::string PosixFileSystem::Resolve(const std::string& path) { return ResolvePath(path).path; }

PosixFileSystem::Resolution PosixFileSystem::ResolvePath(const std::string& path) {
  Resolution resolution;
  resolution.path = path;
  std::string dir;
  std::string name;
  SplitLast(path, &dir, &name);
  const bool plain_name = !name.empty() && !IsDotOrDotDot(name);
  // Where the names of the folder are kept, they tell whether the name is
  // there in any spelling: a new name costs no system call of its own.
  const bool kept = plain_name && !dir.empty() && folder_names_.Keeps(dir);
  struct stat st;
  if (path.empty() || (!kept && LStat(path, &st))) return resolution;
  bool absent = kept || errno == ENOENT;
  // Mostly only the last name is spelled otherwise or new: its folder is
  // found as spelled, and only that folder is searched.
  if (plain_name && (dir.empty() || (FollowStat(dir, &st) && S_ISDIR(st.st_mode)))) {
    std::string match;
    const bool found = folder_names_.Find(dir, name, &match, dir.empty() ? nullptr : &st);
    if (kept && !found && !folder_names_.Keeps(dir)) {
      // Not answered from kept names (the folder could not be read again).
      struct stat entry;
      if (LStat(path, &entry)) return resolution;
      absent = errno == ENOENT;
    }
    resolution.path = JoinPath(dir, found ? match : name);
    resolution.missing = absent && !found;
    return resolution;
  }
  std::string resolved = path[0] == '/' ? "/" : "";
  bool missing = false;
  for (const std::string& component : SplitComponents(path)) {
    std::string candidate = JoinPath(resolved, component);
    if (!missing && !IsDotOrDotDot(component) && !LStat(candidate, &st)) {
      std::string match;
      if (folder_names_.Find(resolved, component, &match)) {
        candidate = JoinPath(resolved, match);
      } else {
        missing = true;  // nothing below a missing name can exist either
      }
    }
    resolved = std::move(candidate);
  }
  if (path.back() == '/' && resolved.back() != '/') resolved += '/';
  resolution.path = std::move(resolved);
  return resolution;
}

}  // namespace platform
