// The file system of the running machine, with the case-blind names and the
// attributes of the original system mapped onto POSIX.
#pragma once

#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/interruption.h"
#include "platform/posix_descriptor.h"
#include "platform/posix_folder_names.h"

namespace platform {

class PosixFileSystem : public FileSystem {
 public:
  // With an interruption, a copy gives up between two blocks once the run is
  // interrupted: it fails (EINTR) and leaves no temporary file and no target.
  explicit PosixFileSystem(const Interruption* interruption = nullptr)
      : interruption_(interruption) {}

  std::vector<DirEntry> Search(const std::string& pattern, unsigned mask) override;
  bool Exists(const std::string& path) override;
  bool Stat(const std::string& path, DirEntry* entry) override;
  bool MakeDir(const std::string& path) override;
  bool DeleteFile(const std::string& path) override;
  void DeleteFilesIn(const std::string& dir, const std::function<bool()>& stop) override;
  bool Rename(const std::string& from, const std::string& to) override;
  bool CopyFile(const std::string& from, const std::string& to) override;
  bool ReadFile(const std::string& path, bool for_writing, std::string* contents) override;
  bool WriteFile(const std::string& path, const std::string& contents) override;
  bool AppendFile(const std::string& path, const std::string& contents) override;
  bool ReplaceFile(const std::string& path, const std::string& contents) override;
  std::string FullPath(const std::string& path) override;
  std::string Resolve(const std::string& path) override;
  std::string LastError() const override { return last_error_; }

 private:
  // What Resolve finds, and whether it learnt on the way that no entry of
  // the name is there in any spelling.
  struct Resolution {
    std::string path;
    bool missing = false;
  };
  Resolution ResolvePath(const std::string& path);
  // Passes `ok` on; when it is false, records the reason for LastError:
  // `errno` as the failed call left it, after `detail` when that names what
  // failed.
  bool WithReason(bool ok, const std::string& detail = "");
  // Fails with a reason of this layer's own.
  bool FailWith(const char* reason);
  // Fails after a check or an open of a file that set EINVAL for an entry
  // that is no regular file: the reason says so.
  bool FailForFile();

  const Interruption* interruption_;
  std::string last_error_;
  // For case-blind resolution.
  PosixFolderNames folder_names_;
  // The file last appended to, open while its path leads to it.
  Descriptor held_append_;
  std::string held_append_path_;
  struct stat held_append_file_ {};
};

}  // namespace platform
