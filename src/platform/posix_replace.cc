#include "platform/posix_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <vector>

#include "platform/posix_descriptor.h"

namespace platform {
namespace {

bool WriteAllAt(int fd, std::string_view data, off_t offset) {
  size_t written = 0;
  while (written < data.size()) {
    const ssize_t n = pwrite(fd, data.data() + written, data.size() - written,
                             offset + static_cast<off_t>(written));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    written += static_cast<size_t>(n);
  }
  return true;
}

// A temporary file in `dir_fd` beside `name`, created exclusively and never
// through a link. Its name starts with "." so that a search without hidden
// entries does not show it while it exists.
int CreateTempAt(int dir_fd, const std::string& name, mode_t mode, std::string* temp_name) {
  static std::atomic<unsigned> counter{0};
  // Asked each time, so that the name tells the process that made the file
  // (a child made by fork among them): a later run removes the files of a
  // process that has ended.
  const std::string pid = std::to_string(getpid());
  std::string base = name;
  if (base.size() > kTempBaseLength) base.resize(kTempBaseLength);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate =
        "." + base + "." + pid + "." + std::to_string(counter.fetch_add(1)) + ".tmp";
    const int fd = openat(dir_fd, candidate.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) {
      *temp_name = candidate;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

// The number that ends `text` after a ".", without leading zeros; false
// when there is none. `text` keeps what comes before the ".".
bool TakeLastNumber(std::string_view* text, long long* number) {
  const size_t dot = text->rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view digits = text->substr(dot + 1);
  if (digits.empty() || digits.size() > 10 || (digits.size() > 1 && digits.front() == '0')) {
    return false;
  }
  *number = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    *number = *number * 10 + (c - '0');
  }
  text->remove_suffix(digits.size() + 1);
  return true;
}

constexpr char kAccessAcl[] = "system.posix_acl_access";

// The names of the extended attributes of `fd`; none where the file system
// keeps none.
bool ListAttributes(int fd, std::vector<std::string>* names) {
  names->clear();
  // Most files carry few attributes or none: one call with room for them.
  std::vector<char> buffer(1024);
  const ssize_t first = flistxattr(fd, buffer.data(), buffer.size());
  if (first >= 0) {
    buffer.resize(static_cast<size_t>(first));
  } else if (errno != ERANGE) {
    return errno == ENOTSUP || errno == ENOSYS;
  }
  while (first < 0) {
    const ssize_t size = flistxattr(fd, nullptr, 0);
    if (size < 0) return errno == ENOTSUP || errno == ENOSYS;
    buffer.resize(static_cast<size_t>(size));
    const ssize_t got = flistxattr(fd, buffer.data(), buffer.size());
    if (got >= 0) {
      buffer.resize(static_cast<size_t>(got));
      break;
    }
    if (errno != ERANGE) return false;  // ERANGE: it grew meanwhile; ask again
  }
  for (size_t start = 0; start < buffer.size();) {
    const std::string name(buffer.data() + start);
    start += name.size() + 1;
    if (!name.empty()) names->push_back(name);
  }
  return true;
}

// The value of the attribute `name` of `fd`; false with ENODATA when it has none.
bool GetAttribute(int fd, const std::string& name, std::string* value) {
  for (;;) {
    const ssize_t size = fgetxattr(fd, name.c_str(), nullptr, 0);
    if (size < 0) return false;
    value->resize(static_cast<size_t>(size));
    const ssize_t got = fgetxattr(fd, name.c_str(), value->data(), value->size());
    if (got >= 0) {
      value->resize(static_cast<size_t>(got));
      return true;
    }
    if (errno != ERANGE) return false;
  }
}

// Copies every extended attribute of `from` (POSIX ACLs are kept as
// system.posix_acl_access) onto `to`. One that the process may not set
// (security.* without the privilege, say) is accepted only when `to` already
// carries it with the same value, as a security label given by the folder
// does; otherwise the copy fails with `detail` naming it, so that a rewrite
// never drops what the file carried.
bool CopyAttributes(int from, int to, std::string* detail) {
  std::vector<std::string> names;
  if (!ListAttributes(from, &names)) return false;
  // A folder with a default ACL gives the new file an ACL that the old one
  // may not have had; it goes. (Other attributes the system gives a new file,
  // such as a security label, are the system's to give.)
  bool had_acl = false;
  for (const std::string& name : names) had_acl = had_acl || name == kAccessAcl;
  if (!had_acl && fremovexattr(to, kAccessAcl) != 0 && errno != ENODATA && errno != ENOTSUP) {
    *detail = std::string("extended attribute ") + kAccessAcl;
    return false;
  }
  for (const std::string& name : names) {
    std::string value;
    if (!GetAttribute(from, name, &value)) {
      if (errno == ENODATA) continue;  // removed since it was listed
      *detail = "extended attribute " + name;
      return false;
    }
    if (fsetxattr(to, name.c_str(), value.data(), value.size(), 0) == 0) continue;
    const int set_error = errno;
    std::string present;
    if (GetAttribute(to, name, &present) && present == value) continue;
    *detail = "cannot keep extended attribute " + name;
    errno = set_error;
    return false;
  }
  return true;
}

}  // namespace

bool ParseTempName(std::string_view name, std::string_view* base, int* pid) {
  constexpr std::string_view kSuffix = ".tmp";
  if (name.size() <= kSuffix.size() + 1 || name.front() != '.' ||
      name.substr(name.size() - kSuffix.size()) != kSuffix) {
    return false;
  }
  std::string_view rest = name.substr(1, name.size() - 1 - kSuffix.size());
  long long count = 0;
  long long number = 0;
  if (!TakeLastNumber(&rest, &count) || !TakeLastNumber(&rest, &number)) return false;
  if (rest.empty() || rest.size() > kTempBaseLength || number <= 0 || number > INT_MAX) {
    return false;
  }
  *base = rest;
  *pid = static_cast<int>(number);
  return true;
}

bool ReadAllAt(int fd, std::string* contents) {
  std::string data;
  char buffer[65536];
  for (;;) {
    const ssize_t n = pread(fd, buffer, sizeof buffer, static_cast<off_t>(data.size()));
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

bool StageThroughTemp(int dir_fd, const std::string& name, const struct stat* existing,
                      int attributes_fd, const std::function<bool(int)>& write_data,
                      mode_t new_mode, StagedTemp* staged, std::string* detail) {
  std::string temp_name;
  Descriptor fd(
      CreateTempAt(dir_fd, name, existing != nullptr ? S_IRUSR | S_IWUSR : new_mode, &temp_name));
  if (!fd.valid()) return false;
  bool ok = write_data(fd.get());
  if (ok && existing != nullptr) {
    // Owner first: a change of owner may clear the set-id bits (and a file
    // capability) that the attributes and the chmod then put back.
    if (fchown(fd.get(), existing->st_uid, existing->st_gid) != 0 &&
        fchown(fd.get(), static_cast<uid_t>(-1), existing->st_gid) != 0) {
      // Neither may be given: the new file keeps our owner and group.
    }
    if (attributes_fd >= 0) ok = CopyAttributes(attributes_fd, fd.get(), detail);
    if (ok) ok = fchmod(fd.get(), existing->st_mode & 07777) == 0;
  }
  if (!ok) {
    const SavedErrno reason;
    fd.Close();
    unlinkat(dir_fd, temp_name.c_str(), 0);
    return false;
  }
  staged->fd = std::move(fd);
  staged->temp_name = std::move(temp_name);
  return true;
}

namespace {

// Syncs (with `sync`) and renames a staged temporary file over `name`, then
// syncs the folder; on failure the temporary file is removed.
bool CommitStaged(int dir_fd, const std::string& name, StagedTemp* staged, bool sync) {
  bool ok = !sync || fsync(staged->fd.get()) == 0;
  if (!staged->fd.Close()) ok = false;
  if (ok) ok = renameat(dir_fd, staged->temp_name.c_str(), dir_fd, name.c_str()) == 0;
  if (!ok) {
    const SavedErrno reason;
    unlinkat(dir_fd, staged->temp_name.c_str(), 0);
    return false;
  }
  // Some file systems cannot sync a folder; the rename has been made either
  // way, so this is best effort.
  if (sync) fsync(dir_fd);
  return true;
}

}  // namespace

bool ReplaceThroughTemp(int dir_fd, const std::string& name, const struct stat* existing,
                        int attributes_fd, const std::function<bool(int)>& write_data,
                        mode_t new_mode, bool sync, std::string* detail) {
  StagedTemp staged;
  if (!StageThroughTemp(dir_fd, name, existing, attributes_fd, write_data, new_mode, &staged,
                        detail)) {
    return false;
  }
  return CommitStaged(dir_fd, name, &staged, sync);
}

bool RewriteInPlace(int fd, std::string_view contents) {
  std::string old_contents;
  if (!ReadAllAt(fd, &old_contents)) return false;
  if (!contents.empty()) {
    const int reserve_error = posix_fallocate(fd, 0, static_cast<off_t>(contents.size()));
    if (reserve_error != 0) return Refuse(reserve_error);
  }
  const bool written = WriteAllAt(fd, contents, 0) &&
                       ftruncate(fd, static_cast<off_t>(contents.size())) == 0 && fsync(fd) == 0;
  if (written) return true;
  const SavedErrno reason;
  // The space of the old bytes is still there; putting them back fails only
  // where the disk itself fails.
  if (WriteAllAt(fd, old_contents, 0)) {
    if (ftruncate(fd, static_cast<off_t>(old_contents.size())) == 0) fsync(fd);
  }
  return false;
}

bool ReplaceContents(int dir_fd, const std::string& name, int existing_fd,
                     std::string_view contents, std::string* detail) {
  StagedTemp staged;
  if (!StageContents(dir_fd, name, existing_fd, contents, &staged, detail)) return false;
  if (!staged.fd.valid()) return true;  // rewritten in place
  return CommitStaged(dir_fd, name, &staged, /*sync=*/true);
}

bool StageContents(int dir_fd, const std::string& name, int existing_fd, std::string_view contents,
                   StagedTemp* staged, std::string* detail) {
  struct stat existing;
  if (existing_fd >= 0 && fstat(existing_fd, &existing) != 0) return false;
  if (existing_fd >= 0 && existing.st_nlink > 1) {
    if ((fcntl(existing_fd, F_GETFL) & O_ACCMODE) == O_RDWR) {
      return RewriteInPlace(existing_fd, contents);
    }
    // Opened for reading only: open it again for writing, and make sure it
    // is still the same file.
    Descriptor writable(
        openat(dir_fd, name.c_str(), O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    struct stat reopened;
    if (!writable.valid() || fstat(writable.get(), &reopened) != 0) return false;
    if (reopened.st_dev != existing.st_dev || reopened.st_ino != existing.st_ino) {
      return Refuse(ESTALE);
    }
    return RewriteInPlace(writable.get(), contents);
  }
  const auto write = [contents](int fd) { return WriteAllAt(fd, contents, 0); };
  return StageThroughTemp(dir_fd, name, existing_fd >= 0 ? &existing : nullptr, existing_fd, write,
                          0666, staged, detail);
}

}  // namespace platform
