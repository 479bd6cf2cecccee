/*
 * Mounts a tmpfs when run as root and otherwise records the reason; an empty why_not_ means
 * mounted.
 */
#include "support/tmpfs_mount.h"

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "support/files.h"

namespace test_support {

TmpfsMount::TmpfsMount(const std::string& dir, const std::string& options) : dir_(dir) {
  MakeDirs(dir);
  if (geteuid() != 0) {
    why_not_ = "mounting a small tmpfs needs root";
  } else if (mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) != 0) {
    why_not_ = "cannot mount a tmpfs: " + std::string(std::strerror(errno));
  }
}

TmpfsMount::~TmpfsMount() {
  // MNT_DETACH takes the mount out of the tree even while a file on it is still open.
  if (mounted()) umount2(dir_.c_str(), MNT_DETACH);
}

}  // namespace test_support
