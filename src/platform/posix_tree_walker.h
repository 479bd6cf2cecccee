// The tree walk on the running machine: folders opened with openat and
// O_NOFOLLOW relative to the folder above, files relative to their folder.
#pragma once

#include <memory>
#include <string>

#include "platform/file_system.h"
#include "platform/tree_walker.h"

namespace platform {

class ReplaceBatch;

// Replacements staged by its walks wait for CommitReplacements, at most
// kBatchFiles files or about kBatchBytes bytes of new contents at once (each
// holds a temporary file, its descriptor and one of the file it replaces).
// Staged replacements that were not committed when the walker goes are
// removed: those files keep their old contents.
class PosixTreeWalker : public TreeWalker {
 public:
  static constexpr size_t kBatchFiles = 256;
  static constexpr size_t kBatchBytes = size_t{64} << 20;

  // `names` resolves the starting path case-blind.
  explicit PosixTreeWalker(FileSystem& names);
  ~PosixTreeWalker() override;

  std::unique_ptr<WalkDirectory> OpenTree(const std::string& path, std::string* reason) override;
  bool CommitDue() const override;
  std::vector<ReplaceFailure> CommitReplacements() override;

 private:
  FileSystem& names_;
  std::shared_ptr<ReplaceBatch> batch_;
};

}  // namespace platform
