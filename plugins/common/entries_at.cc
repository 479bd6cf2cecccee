/*
 * Inspects, opens, removes and reads entries relative to an open folder descriptor, refusing or
 * not following a link in the last part of the name. Removal goes down a tree by opening each
 * subfolder from its parent's descriptor, so no path is built up and walked again from the top.
 */
#include "common/entries_at.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace kpplugin {

EntryKind KindAt(int dir, const std::string& name, struct stat* st) {
  struct stat own;
  if (st == nullptr) st = &own;
  if (fstatat(dir, name.c_str(), st, AT_SYMLINK_NOFOLLOW) != 0) return EntryKind::kMissing;
  if (S_ISREG(st->st_mode)) return EntryKind::kRegular;
  if (S_ISDIR(st->st_mode)) return EntryKind::kFolder;
  if (S_ISLNK(st->st_mode)) return EntryKind::kLink;
  return EntryKind::kOther;
}

int OpenFolderAt(int dir, const std::string& name) {
  return openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool RemoveEntryAt(int dir, const std::string& name) {
  if (unlinkat(dir, name.c_str(), 0) == 0 || errno == ENOENT) return true;
  // Unlinking a folder fails with EISDIR on Linux and with EPERM under POSIX; other errors mean
  // that the entry cannot be removed.
  if (errno != EISDIR && errno != EPERM) return false;
  const int folder = OpenFolderAt(dir, name);
  if (folder < 0) return errno == ENOENT;
  DIR* listing = fdopendir(folder);
  if (listing == nullptr) {
    close(folder);
    return false;
  }
  // The names are gathered before anything is deleted, since it is unspecified how readdir goes on
  // in a folder that is changing.
  std::vector<std::string> names;
  while (const dirent* e = readdir(listing)) {
    const std::string entry = e->d_name;
    if (entry != "." && entry != "..") names.push_back(entry);
  }
  bool ok = true;
  // The call stands before `ok`, so one entry that stays does not stop the removal of the rest.
  for (const std::string& entry : names) ok = RemoveEntryAt(dirfd(listing), entry) && ok;
  closedir(listing);
  if (unlinkat(dir, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT) return ok;
  return false;
}

bool ReadRegularFileAt(int dir, const std::string& name, std::string* contents, struct stat* st,
                       std::size_t most) {
  const int fd = openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  if (fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
    close(fd);
    errno = EINVAL;
    return false;
  }
  if (static_cast<unsigned long long>(st->st_size) > most) {
    close(fd);
    errno = EFBIG;
    return false;
  }
  contents->clear();
  contents->reserve(static_cast<std::size_t>(st->st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // A close may overwrite errno, and the caller is to see the error of the read.
      const int error = errno;
      close(fd);
      errno = error;
      return false;
    }
    if (n == 0) break;
    if (contents->size() + static_cast<std::size_t>(n) > most) {  // grew while it was read
      close(fd);
      errno = EFBIG;
      return false;
    }
    contents->append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return true;
}

}  // namespace kpplugin
