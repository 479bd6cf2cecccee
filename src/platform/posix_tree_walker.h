// The tree walk on the running machine: folders opened with openat and
// O_NOFOLLOW relative to the folder above, files relative to their folder.
#pragma once

#include <memory>
#include <string>

#include "platform/file_system.h"
#include "platform/tree_walker.h"

namespace platform {

class PosixTreeWalker : public TreeWalker {
 public:
  // `names` resolves the starting path case-blind.
  explicit PosixTreeWalker(FileSystem& names) : names_(names) {}

  std::unique_ptr<WalkDirectory> OpenTree(const std::string& path, std::string* reason) override;

 private:
  FileSystem& names_;
};

}  // namespace platform
