/*
 * Locks the source tree and then the build log for one run. An empty return means the run may go
 * on; otherwise the text says what another marbuild holds, and neither lock is kept.
 */
#include "build/run_locks.h"

#include "build/build_reasons.h"
#include "build/directory_table.h"
#include "build/parameters.h"

namespace build {
namespace {

using Outcome = platform::LockAttempt::Outcome;

std::string InUseLine(const std::string& what, long holder) {
  std::string reason = "in use by another marbuild";
  if (holder > 0) reason += " (process " + std::to_string(holder) + ")";
  return ActionFailureLine(what, reason);
}

}  // namespace

std::string TakeRunLocks(platform::Locks& locks, platform::FileSystem& fs,
                         const std::vector<std::string>& args, const std::string& log_file,
                         RunLocks* held) {
  DirectoryTable dirs;
  ParamError ignored;
  // Arguments that fail the check lock no tree, but the log is still locked.
  if (CheckParameters(fs, args, &dirs, &ignored)) {
    const std::string tree = fs.FullPath(dirs.SourcePath);
    platform::LockAttempt attempt = locks.TryLockDirectory(tree);
    // Only kInUse refuses the run; with another outcome it goes on with whatever lock came back.
    if (attempt.outcome == Outcome::kInUse) return InUseLine(tree, attempt.holder);
    held->tree = std::move(attempt.lock);
  }
  if (!log_file.empty()) {
    platform::LockAttempt attempt = locks.TryLockFileToWrite(log_file);
    if (attempt.outcome == Outcome::kInUse) {
      // Gives the tree back, so a run refused for its log does not keep others out of the source.
      held->tree.reset();
      return InUseLine(log_file, attempt.holder);
    }
    held->log = std::move(attempt.lock);
  }
  return std::string();
}

}  // namespace build
