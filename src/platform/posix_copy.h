// Copying a file's data from one descriptor to another, and the rule for a
// nearly full disk, shared by the copies of PosixFileSystem and by the
// staging of copies ahead of them. Used only inside src/platform.
#pragma once

#include <sys/types.h>

#include <cerrno>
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

// Whether the file system of `folder` has so little space left that files
// of `taken` bytes are wanted deleted before the program goes on: less than
// four times as much again, and some room besides.
bool LowOnSpace(const std::string& folder, off_t taken);

// Whether a call failed for want of space or of descriptors.
inline bool ShortOfRoom(int error_number) {
  return error_number == ENOSPC || error_number == EDQUOT || error_number == EMFILE ||
         error_number == ENFILE;
}

}  // namespace platform
