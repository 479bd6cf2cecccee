// Giving a file of a folder new contents through descriptors: the rewrite
// behind PosixFileSystem's ReplaceFile and CopyFile and the tree walker's
// Replace. Used only inside src/platform.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

#include "platform/posix_descriptor.h"

namespace platform {

// Reads the whole file `fd` from its start, wherever its offset stands.
bool ReadAllAt(int fd, std::string* contents);

// A temporary file written and given its attributes, not yet synced or
// renamed; its name lies in the folder it was made in.
struct StagedTemp {
  Descriptor fd;
  std::string temp_name;
};

// The temporary files of a rewrite are named "." NAME "." PID "." N ".tmp":
// NAME is the name of the file rewritten, cut to kTempBaseLength bytes, PID
// the process that made it, N a count of that process. True when `name` is
// such a name; `base` and `pid` are then its NAME and PID.
inline constexpr size_t kTempBaseLength = 100;
bool ParseTempName(std::string_view name, std::string_view* base, int* pid);

// ReplaceThroughTemp up to, not including, the sync and the rename: on
// success `staged` holds the open temporary file, which the caller renames
// over `name` or removes; on failure nothing is left.
bool StageThroughTemp(int dir_fd, const std::string& name, const struct stat* existing,
                      int attributes_fd, const std::function<bool(int)>& write_data,
                      mode_t new_mode, StagedTemp* staged, std::string* detail);

// Has `write_data` fill a new temporary file in the folder `dir_fd` (created
// exclusively, never through a link) and renames it over the entry `name`.
// `existing` is the status of the file now under that name, or null when
// there is none: an existing file lends its permission bits, and its owner
// and group where the process may set them; a new one gets `new_mode`
// through the umask. When `attributes_fd` is an open descriptor of the
// existing file, every extended attribute of it is kept too. With `sync` the
// data and the folder are synced. On failure (errno set, and `detail` naming
// what failed when errno alone would not tell) the temporary file is removed
// and the entry is as it was. Under a SignalInterruption no signal ends the
// process between the creation of the temporary file and its rename or
// removal: an interruption can only make `write_data` fail.
bool ReplaceThroughTemp(int dir_fd, const std::string& name, const struct stat* existing,
                        int attributes_fd, const std::function<bool(int)>& write_data,
                        mode_t new_mode, bool sync, std::string* detail);

// Rewrites the open file `fd` in place: its space is reserved first, so that a
// full disk shows before any byte changes, then the data is written, the file
// cut to its new length and synced. If a later step fails, the old bytes are
// put back as far as the system lets.
bool RewriteInPlace(int fd, std::string_view contents);

// ReplaceFile's rule: a file with one name (or none yet) is replaced through a
// temporary file, attributes kept and synced; a file with several names is
// rewritten in place, so that every name shows the new contents.
// `existing_fd` is an open descriptor of the file now under `name` (for
// reading, or reading and writing), or -1 when there is none.
bool ReplaceContents(int dir_fd, const std::string& name, int existing_fd,
                     std::string_view contents, std::string* detail);

// ReplaceContents up to the sync and rename of a temporary file: a file with
// several names is rewritten in place (and synced) at once, leaving `staged`
// without a descriptor; otherwise `staged` holds the temporary file as
// StageThroughTemp leaves it.
bool StageContents(int dir_fd, const std::string& name, int existing_fd, std::string_view contents,
                   StagedTemp* staged, std::string* detail);

}  // namespace platform
