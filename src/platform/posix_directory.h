// The entries of a folder read through its descriptor, with the attributes of
// the original system, and the opening of what a folder holds without
// following a link or waiting on a FIFO. Used only inside src/platform, by
// the file system and the tree walker alike.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace platform {

// Read-only is the owner's write bit, checked by this layer because root
// would otherwise write through a clear bit.
inline bool IsReadOnlyMode(mode_t mode) { return (mode & S_IWUSR) == 0; }

// Whether the file of `fd` lies on a file system of this machine whose every
// change, by any process, reaches inotify, and whose writes report their
// failures when made rather than at the close. Not a network or stacked one,
// where another machine or layer can change a folder unseen.
bool IsLocalFileSystem(int fd);

// The attributes of the entry that `where` names, relative to the folder
// `dir_fd` (or AT_FDCWD), under the name `name`: a link reports what it
// points to (with `symlink` set), a dangling link reports itself. False when
// there is no such entry.
bool EntryAttributesAt(int dir_fd, const std::string& where, const std::string& name,
                       DirEntry* entry);

// The names of every entry of the folder `dir_fd`, "." and ".." included, in
// the order the system lists them; nothing is looked at. The descriptor
// itself is left open and unmoved. False (errno set) when the folder cannot
// be read.
bool ReadNamesAt(int dir_fd, std::vector<std::string>* names);

// Every entry of the folder `dir_fd` ("." and ".." included) whose name
// `wanted` admits (every one without it), in the order the system lists
// them; only those are looked at. The descriptor itself is left open and
// unmoved. False (errno set) when the folder cannot be read.
bool ReadEntriesAt(int dir_fd, std::vector<DirEntry>* entries,
                   const std::function<bool(std::string_view)>& wanted = nullptr);

// The entries of `all` whose names match `name_pattern` and that `mask`
// admits, in the order of a directory search.
std::vector<DirEntry> SelectEntries(const std::vector<DirEntry>& all, std::string_view name_pattern,
                                    unsigned mask);

// Opens the subfolder `name` of `dir_fd`, refusing a link. -1 (errno set)
// when it fails.
int OpenDirectoryAt(int dir_fd, const std::string& name);

// Opens the entry `name` of `dir_fd` when it is a regular file (a link is not
// followed: ELOOP), for reading, or for reading and writing with
// `for_writing` (a read-only file is refused with EACCES). The open never
// waits; the type is checked before the open and again on the open
// descriptor, so a FIFO or device is never opened as a file (EINVAL).
// -1 (errno set) when it fails; `info` gets the file's status.
int OpenRegularAt(int dir_fd, const std::string& name, bool for_writing, struct stat* info);

// The same for an entry whose status `info` the caller has just looked at
// (without following a link) and found to be a regular file: only the open
// and the check of what was opened. O_NONBLOCK stays set on the descriptor;
// it changes nothing for a regular file.
int OpenCheckedRegularAt(int dir_fd, const std::string& name, bool for_writing, struct stat* info);

}  // namespace platform
