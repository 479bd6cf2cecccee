#include "platform/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string_view>

#include "platform/ascii_case.h"
#include "platform/error_output.h"
#include "platform/path_match.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/search_order.h"

namespace platform {
namespace {

// The file's own mode decides read-only, checked here because root would
// otherwise write through a clear write bit.
bool IsReadOnlyMode(mode_t mode) { return (mode & S_IWUSR) == 0; }

// A refusal of this layer's own, told as the system would tell it.
bool Refuse(int error_number) {
  errno = error_number;
  return false;
}

// Keeps errno across cleanup calls that may change it.
class SavedErrno {
 public:
  SavedErrno() : saved_(errno) {}
  ~SavedErrno() { errno = saved_; }
  SavedErrno(const SavedErrno&) = delete;
  SavedErrno& operator=(const SavedErrno&) = delete;

 private:
  int saved_;
};

bool LStat(const std::string& path, struct stat* st) {
  return !path.empty() && lstat(path.c_str(), st) == 0;
}

bool FollowStat(const std::string& path, struct stat* st) {
  return !path.empty() && stat(path.c_str(), st) == 0;
}

// Attributes of an existing entry: a link reports what it points to, a
// dangling link reports itself.
bool EntryAttributes(const std::string& path, const std::string& name, DirEntry* entry) {
  struct stat link_stat;
  if (!LStat(path, &link_stat)) return false;
  struct stat target_stat = link_stat;
  entry->symlink = S_ISLNK(link_stat.st_mode);
  if (entry->symlink && !FollowStat(path, &target_stat)) target_stat = link_stat;
  unsigned attributes = 0;
  if (S_ISDIR(target_stat.st_mode)) attributes |= kDirectory;
  if (IsReadOnlyMode(target_stat.st_mode)) attributes |= kReadOnly;
  if (IsHiddenName(name)) attributes |= kHidden;
  entry->name = name;
  entry->attributes = attributes;
  return true;
}

// The first name in `dir` (in ascending byte order) equal to `name` ignoring
// ASCII case.
bool FindCaseBlind(const std::string& dir, const std::string& name, std::string* match) {
  DIR* stream = opendir(dir.empty() ? "." : dir.c_str());
  if (stream == nullptr) return false;
  bool found = false;
  while (dirent* entry = readdir(stream)) {
    const std::string_view candidate(entry->d_name);
    if (IsDotOrDotDot(candidate) || !EqualIgnoringAsciiCase(candidate, name)) continue;
    if (!found || candidate < std::string_view(*match)) {
      match->assign(candidate);
      found = true;
    }
  }
  closedir(stream);
  return found;
}

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes now and reports whether the close succeeded (a late write error
  // can show only here).
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return fd < 0 || close(fd) == 0;
  }

 private:
  int fd_;
};

bool WriteAll(int fd, std::string_view data) {
  size_t written = 0;
  while (written < data.size()) {
    const ssize_t n = write(fd, data.data() + written, data.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    written += static_cast<size_t>(n);
  }
  return true;
}

bool ReadAll(int fd, std::string* contents) {
  std::string data;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    data.append(buffer, static_cast<size_t>(n));
  }
  *contents = std::move(data);
  return true;
}

bool CopyAll(int from, int to) {
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(from, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return true;
    if (!WriteAll(to, std::string_view(buffer, static_cast<size_t>(n)))) return false;
  }
}

// A temporary file beside `target`, created exclusively and never through a
// link. Its name starts with "." so that a search without hidden entries does
// not show it while it exists.
int CreateTempBeside(const std::string& target, mode_t mode, std::string* temp_path) {
  static std::atomic<unsigned> counter{0};
  const std::string dir = DirName(target);
  std::string base = BaseName(target);
  if (base.size() > 100) base.resize(100);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = "." + base + "." + std::to_string(getpid()) + "." +
                             std::to_string(counter.fetch_add(1)) + ".tmp";
    const std::string candidate = JoinPath(dir, name);
    const int fd =
        open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) {
      *temp_path = candidate;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

void SyncDirectory(const std::string& dir) {
  const int fd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  // Some file systems cannot sync a directory; the rename has been made
  // either way, so this is best effort.
  fsync(fd);
  close(fd);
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

// Has `write_data` fill a new temporary file beside `target` and renames it
// over `target`. An existing target lends its permission bits (and owner and
// group where the process may set them); a new one gets `new_mode` through
// the umask. On failure the temporary file is removed and `target` is as it
// was.
bool WriteThroughTemp(const std::string& target, const std::function<bool(int)>& write_data,
                      bool sync, mode_t new_mode) {
  struct stat existing;
  const bool exists = FollowStat(target, &existing);
  if (exists && S_ISDIR(existing.st_mode)) return Refuse(EISDIR);
  if (exists && !S_ISREG(existing.st_mode)) return Refuse(EINVAL);
  if (exists && IsReadOnlyMode(existing.st_mode)) return Refuse(EACCES);

  std::string temp_path;
  Descriptor fd(CreateTempBeside(target, exists ? S_IRUSR | S_IWUSR : new_mode, &temp_path));
  if (!fd.valid()) return false;
  bool ok = write_data(fd.get());
  if (ok && exists) {
    // Owner first: a change of owner may clear the set-id bits that the
    // chmod then puts back.
    if (fchown(fd.get(), existing.st_uid, existing.st_gid) != 0 &&
        fchown(fd.get(), static_cast<uid_t>(-1), existing.st_gid) != 0) {
      // Neither may be given: the new file keeps our owner and group.
    }
    ok = fchmod(fd.get(), existing.st_mode & 07777) == 0;
  }
  if (ok && sync) ok = fsync(fd.get()) == 0;
  if (!fd.Close()) ok = false;
  if (ok) ok = rename(temp_path.c_str(), target.c_str()) == 0;
  if (!ok) {
    const SavedErrno reason;
    unlink(temp_path.c_str());
    return false;
  }
  if (sync) SyncDirectory(DirName(target));
  return true;
}

// A refusal of this layer's own that no errno names.
constexpr const char kNotRegularFile[] = "Not a regular file";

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
                  const char** refusal) {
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
  return fd.Close();
}

}  // namespace

std::vector<DirEntry> PosixFileSystem::Search(const std::string& pattern, unsigned mask) {
  std::vector<DirEntry> entries;
  std::string dir;
  std::string name_pattern;
  SplitSearchPattern(pattern, &dir, &name_pattern);
  if (name_pattern.empty()) return entries;
  const std::string resolved_dir = Resolve(dir);
  const std::string list_dir = resolved_dir.empty() ? "." : resolved_dir;
  DIR* stream = opendir(list_dir.c_str());
  if (stream == nullptr) return entries;
  while (dirent* found = readdir(stream)) {
    const std::string name(found->d_name);
    if (!WildcardMatch(name_pattern, name)) continue;
    DirEntry entry;
    if (!EntryAttributes(JoinPath(list_dir, name), name, &entry)) continue;
    if (!MaskAdmits(entry.attributes, mask)) continue;
    entries.push_back(std::move(entry));
  }
  closedir(stream);
  OrderSearchResult(&entries);
  return entries;
}

bool PosixFileSystem::Exists(const std::string& path) {
  struct stat st;
  return LStat(Resolve(path), &st);
}

bool PosixFileSystem::Stat(const std::string& path, DirEntry* entry) {
  const std::string resolved = Resolve(path);
  return EntryAttributes(resolved, BaseName(resolved), entry);
}

bool PosixFileSystem::Note(bool ok) {
  if (!ok) last_error_ = SystemReason(errno != 0 ? errno : EIO);
  return ok;
}

bool PosixFileSystem::NoteRefusal(const char* reason) {
  last_error_ = reason;
  return false;
}

bool PosixFileSystem::MakeDir(const std::string& path) {
  const std::string resolved = Resolve(path);
  if (resolved.empty()) return Note(Refuse(ENOENT));
  return Note(mkdir(resolved.c_str(), 0777) == 0);
}

bool PosixFileSystem::DeleteFile(const std::string& path) {
  const std::string resolved = Resolve(path);
  DirEntry entry;
  if (!EntryAttributes(resolved, BaseName(resolved), &entry)) return Note(false);
  if (entry.is_directory()) return Note(Refuse(EISDIR));
  if ((entry.attributes & kReadOnly) != 0) return Note(Refuse(EACCES));
  return Note(unlink(resolved.c_str()) == 0);
}

bool PosixFileSystem::Rename(const std::string& from, const std::string& to) {
  const std::string source = Resolve(from);
  struct stat source_stat;
  if (!LStat(source, &source_stat)) return Note(false);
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
      if (!EntryAttributes(target, BaseName(target), &existing)) return Note(false);
      if (existing.is_directory()) return Note(Refuse(EISDIR));
      if ((existing.attributes & kReadOnly) != 0) return Note(Refuse(EACCES));
    }
  }
  return Note(rename(source.c_str(), target.c_str()) == 0);
}

bool PosixFileSystem::CopyFile(const std::string& from, const std::string& to) {
  Descriptor source(open(Resolve(from).c_str(), O_RDONLY | O_CLOEXEC));
  if (!source.valid()) return Note(false);
  struct stat source_stat;
  if (fstat(source.get(), &source_stat) != 0) return Note(false);
  if (S_ISDIR(source_stat.st_mode)) return Note(Refuse(EISDIR));
  if (!S_ISREG(source_stat.st_mode)) return Note(Refuse(EINVAL));
  std::string target;
  if (!WriteTarget(Resolve(to), &target)) return Note(false);
  const auto copy = [&source](int fd) { return CopyAll(source.get(), fd); };
  // The copy is not synced: like the platform copy it stands for, it makes
  // no promise about a crash, only about a failure.
  return Note(WriteThroughTemp(target, copy, /*sync=*/false, source_stat.st_mode & 0777));
}

bool PosixFileSystem::ReadFile(const std::string& path, bool for_writing, std::string* contents) {
  const std::string resolved = Resolve(path);
  struct stat st;
  if (!FollowStat(resolved, &st)) return Note(false);
  if (S_ISDIR(st.st_mode)) return Note(Refuse(EISDIR));
  if (for_writing && IsReadOnlyMode(st.st_mode)) return Note(Refuse(EACCES));
  Descriptor fd(open(resolved.c_str(), (for_writing ? O_RDWR : O_RDONLY) | O_CLOEXEC));
  if (!fd.valid()) return Note(false);
  return Note(ReadAll(fd.get(), contents));
}

bool PosixFileSystem::WriteFile(const std::string& path, const std::string& contents) {
  const char* refusal = nullptr;
  const bool ok = OpenAndWrite(Resolve(path), contents, /*append=*/false, &refusal);
  return refusal != nullptr ? NoteRefusal(refusal) : Note(ok);
}

bool PosixFileSystem::AppendFile(const std::string& path, const std::string& contents) {
  const char* refusal = nullptr;
  const bool ok = OpenAndWrite(Resolve(path), contents, /*append=*/true, &refusal);
  return refusal != nullptr ? NoteRefusal(refusal) : Note(ok);
}

bool PosixFileSystem::ReplaceFile(const std::string& path, const std::string& contents) {
  std::string target;
  if (!WriteTarget(Resolve(path), &target)) return Note(false);
  const auto write = [&contents](int fd) { return WriteAll(fd, contents); };
  return Note(WriteThroughTemp(target, write, /*sync=*/true, 0666));
}

std::string PosixFileSystem::FullPath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return FoldAbsolutePath(path);
  return LexicalFullPath(CurrentDirectory(), path);
}

std::string PosixFileSystem::Resolve(const std::string& path) {
  struct stat st;
  if (path.empty() || LStat(path, &st)) return path;
  std::string resolved = path[0] == '/' ? "/" : "";
  bool missing = false;
  for (const std::string& component : SplitComponents(path)) {
    std::string candidate = JoinPath(resolved, component);
    if (!missing && !IsDotOrDotDot(component) && !LStat(candidate, &st)) {
      std::string match;
      if (FindCaseBlind(resolved, component, &match)) {
        candidate = JoinPath(resolved, match);
      } else {
        missing = true;  // nothing below a missing name can exist either
      }
    }
    resolved = std::move(candidate);
  }
  if (path.back() == '/' && resolved.back() != '/') resolved += '/';
  return resolved;
}

}  // namespace platform
