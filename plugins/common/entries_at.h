// The entries of a folder reached through the folder's descriptor and never
// through a link: what the compiler libraries keep in an output folder is
// handled this way, so that a link planted there (by whoever may write the
// tree) cannot turn a removal or a write against a folder outside it.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <optional>
#include <string>

namespace kpplugin {

enum class EntryKind { kMissing, kRegular, kFolder, kLink, kOther };

// What `name` in the folder `dir` is, the entry itself (a link is not followed);
// `st` (when given) gets its status.
EntryKind KindAt(int dir, const std::string& name, struct stat* st = nullptr);

// Opens the folder `name` of `dir` for use with the calls below (O_PATH is
// not enough for them); -1 when it is missing, a link or no folder (errno
// ENOENT, or ENOTDIR or ELOOP).
int OpenFolderAt(int dir, const std::string& name);

// Removes `name` of `dir`: a file, link or other entry by itself, a folder
// with everything below it; no link on the way is followed. True when it is
// gone (also when it was not there); false with errno when something stayed.
bool RemoveEntryAt(int dir, const std::string& name);

// Reads the regular file `name` of `dir`, never through a link; `st` gets
// its status as it was when read. False for anything else (errno ELOOP for
// a link), and for a file of more than `most` bytes (errno EFBIG).
bool ReadRegularFileAt(int dir, const std::string& name, std::string* contents, struct stat* st,
                       std::size_t most = static_cast<std::size_t>(-1));

}  // namespace kpplugin
