// The locks that keep two runs of the build driver apart: one on the source
// tree, so that a second run cannot clean the output folders of the first,
// and one on the build log, so that two runs never write one log.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/locks.h"

namespace build {

struct RunLocks {
  std::unique_ptr<platform::HeldLock> tree;
  std::unique_ptr<platform::HeldLock> log;
};

// Takes the lock of the source tree that `args` name, when they are valid (a
// run on invalid arguments touches no folder and reports them as usual), and
// then the lock of `log_file`, when the run can write it (so that the runs of
// one shared installation without a writable log block each other only on the
// same tree). Returns the line for standard error when another process holds
// either: the run must then touch nothing, and holds no lock. The empty text
// when the run may go on.
std::string TakeRunLocks(platform::Locks& locks, platform::FileSystem& fs,
                         const std::vector<std::string>& args, const std::string& log_file,
                         RunLocks* held);

}  // namespace build
