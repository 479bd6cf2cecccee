// What a file holds, told by a hash of its bytes: XXH3 (128 bits) of the
// xxHash library, fast enough to take of every file a compile reads.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>

namespace kpplugin {

// The hash of `data`, as 32 hexadecimal digits.
std::string ContentHash(std::string_view data);

// The hash of the regular file `name` of the folder `dir` (AT_FDCWD: `name`
// is a path), read to its end; a link is followed only with `follow`. `st`
// gets the file's status as it was read. Nothing for a missing entry, one
// that is no regular file, or a failed read.
std::optional<std::string> HashFileAt(int dir, const std::string& name, bool follow,
                                      struct stat* st);

}  // namespace kpplugin
