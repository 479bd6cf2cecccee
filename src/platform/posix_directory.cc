/*
 * Lists folders and opens their entries relative to a directory descriptor, so the steps of one
 * job stay with the same folder even if its path is renamed meanwhile. ReadEntriesAt combines the
 * name listing with a look at each wanted entry, and SelectEntries filters and orders such a list
 * for a search. Opening goes from a check of the entry to a check of the opened descriptor.
 * Callers read the reason for a failed listing or open from errno, so cleanup has to preserve it.
 */
#include "platform/posix_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>

#include "platform/path_match.h"
#include "platform/posix_descriptor.h"
#include "platform/search_order.h"

namespace platform {
namespace {

int FailWith(int error_number) {
  errno = error_number;
  return -1;
}

}  // namespace

bool EntryAttributesAt(int dir_fd, const std::string& where, const std::string& name,
                       DirEntry* entry) {
  struct stat link_stat;
  if (where.empty() || fstatat(dir_fd, where.c_str(), &link_stat, AT_SYMLINK_NOFOLLOW) != 0) {
    return false;
  }
  struct stat target_stat = link_stat;
  entry->symlink = S_ISLNK(link_stat.st_mode);
  // Any failure to follow the link counts as dangling, a loop of links included. The link's own
  // status then stands in, and the entry is not marked special.
  const bool dangling = entry->symlink && fstatat(dir_fd, where.c_str(), &target_stat, 0) != 0;
  if (dangling) target_stat = link_stat;
  unsigned attributes = 0;
  if (S_ISDIR(target_stat.st_mode)) attributes |= kDirectory;
  if (IsReadOnlyMode(target_stat.st_mode)) attributes |= kReadOnly;
  // Hidden depends on the entry's own name, while the directory and read-only bits come from the
  // link's target.
  if (IsHiddenName(name)) attributes |= kHidden;
  entry->name = name;
  entry->attributes = attributes;
  entry->special = !dangling && !S_ISREG(target_stat.st_mode) && !S_ISDIR(target_stat.st_mode);
  return true;
}

bool ReadNamesAt(int dir_fd, std::vector<std::string>* names) {
  // The stream takes its own descriptor, so that `dir_fd` stays open and at
  // its place for the opens that follow.
  const int stream_fd = openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A duplicate made with dup would share the read position with dir_fd; opening "." gives the
  // stream a position of its own.
  if (stream_fd < 0) return false;
  DIR* stream = fdopendir(stream_fd);
  if (stream == nullptr) {
    // The close may change errno, and the caller needs the reason fdopendir failed. Once fdopendir
    // succeeds, closedir closes the descriptor instead.
    const SavedErrno reason;
    close(stream_fd);
    return false;
  }
  names->clear();
  errno = 0;
  while (const dirent* found = readdir(stream)) {
    names->emplace_back(found->d_name);
    // readdir returns null both at the end and on an error, and only errno tells them apart. It is
    // cleared again here because storing the name may have changed it.
    errno = 0;
  }
  const int read_error = errno;
  closedir(stream);
  return read_error == 0 || Refuse(read_error);
}

bool ReadEntriesAt(int dir_fd, std::vector<DirEntry>* entries,
                   const std::function<bool(std::string_view)>& wanted) {
  std::vector<std::string> names;
  if (!ReadNamesAt(dir_fd, &names)) return false;
  entries->clear();
  for (const std::string& name : names) {
    DirEntry entry;
    // An entry that is gone by the time it is looked at is not listed.
    if ((!wanted || wanted(name)) && EntryAttributesAt(dir_fd, name, name, &entry)) {
      entries->push_back(std::move(entry));
    }
  }
  return true;
}

std::vector<DirEntry> SelectEntries(const std::vector<DirEntry>& all, std::string_view name_pattern,
                                    unsigned mask) {
  std::vector<DirEntry> selected;
  for (const DirEntry& entry : all) {
    if (WildcardMatch(name_pattern, entry.name) && MaskAdmits(entry.attributes, mask)) {
      selected.push_back(entry);
    }
  }
  OrderSearchResult(&selected);
  return selected;
}

int OpenDirectoryAt(int dir_fd, const std::string& name) {
  return openat(dir_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

int OpenRegularAt(int dir_fd, const std::string& name, bool for_writing, struct stat* info) {
  // Looking first avoids opening a device at all, since an open alone can have effects there. It
  // also fills `info`, which OpenCheckedRegularAt requires.
  if (fstatat(dir_fd, name.c_str(), info, AT_SYMLINK_NOFOLLOW) != 0) return -1;
  if (S_ISLNK(info->st_mode)) return FailWith(ELOOP);
  if (S_ISDIR(info->st_mode)) return FailWith(EISDIR);
  if (!S_ISREG(info->st_mode)) return FailWith(EINVAL);
  Descriptor fd(OpenCheckedRegularAt(dir_fd, name, for_writing, info));
  if (!fd.valid()) return -1;
  // Waiting reads are harmless on a regular file; the flag only guarded the open.
  if (fcntl(fd.get(), F_SETFL, fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK) != 0) return -1;
  // Until this point each early return lets the Descriptor close the file; from here the caller
  // owns it.
  return fd.Release();
}

int OpenCheckedRegularAt(int dir_fd, const std::string& name, bool for_writing, struct stat* info) {
  // Judged from the caller's earlier look, so a read-only file is refused without being opened.
  if (for_writing && IsReadOnlyMode(info->st_mode)) return FailWith(EACCES);
  const int flags = (for_writing ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY;
  Descriptor fd(openat(dir_fd, name.c_str(), flags | O_CLOEXEC));
  if (!fd.valid()) return -1;
  // The entry may have been swapped since it was looked at: what counts is
  // what was opened.
  if (fstat(fd.get(), info) != 0) return -1;
  if (!S_ISREG(info->st_mode)) return FailWith(S_ISDIR(info->st_mode) ? EISDIR : EINVAL);
  // The write bit may have changed between the look and the open, so it is tested again on the
  // fresh status.
  if (for_writing && IsReadOnlyMode(info->st_mode)) return FailWith(EACCES);
  return fd.Release();
}

bool IsLocalFileSystem(int fd) {
  struct statfs fs;
  if (fstatfs(fd, &fs) != 0) return false;
  // The cast keeps the comparison unsigned: a value such as 0x9123683E would be negative in a
  // signed 32-bit field.
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53UL:      // ext2, ext3, ext4
    case 0x58465342UL:  // xfs
    case 0x9123683EUL:  // btrfs
    case 0x01021994UL:  // tmpfs
    case 0xF2F52010UL:  // f2fs
      return true;
    // An unlisted type counts as not local, as does a failed query. Callers then take the more
    // careful way; OpenAndWrite, for one, closes the file instead of keeping it open.
    default:
      return false;
  }
}

}  // namespace platform
