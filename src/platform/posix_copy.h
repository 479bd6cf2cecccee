// Copying a file's data from one descriptor to another: the copies of
// PosixFileSystem and of the compiler libraries (part of platform_shared).
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

namespace platform {

// Writes all of `data` at the file offset of `fd`.
bool WriteAll(int fd, std::string_view data);

// Copies what is left to read of `from` into `to`, in the kernel where it
// can. `stop` is asked before every block and once at the end of the data;
// once it says so, the copy fails with EINTR.
bool CopyAll(int from, int to, const std::function<bool()>& stop);

}  // namespace platform
