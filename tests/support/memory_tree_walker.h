// The tree walk over a MemoryFileSystem, for tests: the same listing, the
// same refusals of links and of files that are not regular, and reads and
// rewrites that go through the file system's ReadFile and ReplaceFile, so
// that its faults (a full disk, a refused rename) and its record of calls
// apply.
#pragma once

#include <memory>
#include <string>

#include "platform/tree_walker.h"
#include "support/memory_file_system.h"

namespace test_support {

class MemoryTreeWalker : public platform::TreeWalker {
 public:
  explicit MemoryTreeWalker(MemoryFileSystem& fs) : fs_(fs) {}

  std::unique_ptr<platform::WalkDirectory> OpenTree(const std::string& path,
                                                    std::string* reason) override;

 private:
  MemoryFileSystem& fs_;
};

}  // namespace test_support
