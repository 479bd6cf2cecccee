// A fresh directory for one test, removed with everything in it at the end.
#pragma once

#include <string>

namespace test_support {

class TempDir {
 public:
  // Created with mkdtemp below $TMPDIR (or /tmp); throws std::runtime_error
  // when that fails.
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The directory, without a trailing "/".
  const std::string& path() const { return path_; }
  // The directory with a trailing "/", as the programs' directory texts end.
  std::string dir() const { return path_ + "/"; }
  // path() + "/" + name.
  std::string Sub(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Removes a tree without following symbolic links; read-only directories
// inside it are made writable first. A missing path is no error.
void RemoveTree(const std::string& path);

}  // namespace test_support
