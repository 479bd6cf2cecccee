#include "platform/posix_copy.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix_descriptor.h"

namespace platform {
namespace {

constexpr size_t kCopyBlock = 65536;

// How far the kernel got with a copy.
enum class KernelCopy { kWhole, kLeftToRead, kFailed };

// Copies in the kernel, a block at a time, as far as the kernel can.
KernelCopy CopyInKernel(int from, int to, const std::function<bool()>& stop) {
  bool copied = false;
  for (;;) {
    if (stop()) {
      Refuse(EINTR);
      return KernelCopy::kFailed;
    }
    const ssize_t n = copy_file_range(from, nullptr, to, nullptr, kCopyBlock, 0);
    if (n > 0) {
      copied = true;
      continue;
    }
    // The end; but where nothing was copied, a file (as in /proc) may only
    // tell its contents to a read.
    if (n == 0) return copied ? KernelCopy::kWhole : KernelCopy::kLeftToRead;
    if (errno == EINTR) continue;
    // Not for these two files (other file systems, a kernel without it):
    // the read and write below copy what is left.
    const bool other_way = errno == EXDEV || errno == EINVAL || errno == ENOSYS ||
                           errno == EOPNOTSUPP || errno == EBADF;
    return other_way ? KernelCopy::kLeftToRead : KernelCopy::kFailed;
  }
}

}  // namespace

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

bool CopyAll(int from, int to, const std::function<bool()>& stop) {
  switch (CopyInKernel(from, to, stop)) {
    case KernelCopy::kWhole:
      return true;
    case KernelCopy::kFailed:
      return false;
    case KernelCopy::kLeftToRead:
      break;
  }
  char buffer[kCopyBlock];
  for (;;) {
    if (stop()) return Refuse(EINTR);
    const ssize_t n = read(from, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return true;
    if (!WriteAll(to, std::string_view(buffer, static_cast<size_t>(n)))) return false;
  }
}

}  // namespace platform
