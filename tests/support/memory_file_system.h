// A file system held in memory, for tests: the same case-blind names,
// attributes, search order and refusals as the real one, a settable current
// directory, and faults on demand (a disk that fills up, a refused delete, a
// refused rename).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_system.h"

namespace test_support {

class MemoryFileSystem : public platform::FileSystem {
 public:
  MemoryFileSystem();  // an empty root "/", which is also the current directory
  ~MemoryFileSystem() override;
  MemoryFileSystem(const MemoryFileSystem&) = delete;
  MemoryFileSystem& operator=(const MemoryFileSystem&) = delete;

  // --- FileSystem ---
  std::vector<platform::DirEntry> Search(const std::string& pattern, unsigned mask) override;
  bool Exists(const std::string& path) override;
  bool Stat(const std::string& path, platform::DirEntry* entry) override;
  bool MakeDir(const std::string& path) override;
  bool DeleteFile(const std::string& path) override;
  bool Rename(const std::string& from, const std::string& to) override;
  bool CopyFile(const std::string& from, const std::string& to) override;
  bool ReadFile(const std::string& path, bool for_writing, std::string* contents) override;
  bool WriteFile(const std::string& path, const std::string& contents) override;
  bool AppendFile(const std::string& path, const std::string& contents) override;
  bool ReplaceFile(const std::string& path, const std::string& contents) override;
  std::string FullPath(const std::string& path) override;  // against current_directory()
  // Answers with the full path (folded), names spelled as stored.
  std::string Resolve(const std::string& path) override;
  std::string LastError() const override { return last_error_; }

  // --- Arranging state ---
  // Names are taken exactly as spelled (so "a" and "A" can both be made);
  // missing parent directories are made on the way; an existing entry of the
  // same exact name is replaced. Relative paths are taken against the
  // current directory.
  void AddFile(const std::string& path, const std::string& contents, bool read_only = false);
  void AddDir(const std::string& path);
  // A symbolic link; `target` relative to the link's directory, or absolute.
  void AddSymlink(const std::string& path, const std::string& target);
  // An entry that is neither a file nor a directory, as a FIFO or a device
  // is: it is listed like a file but cannot be read or written.
  void AddSpecialFile(const std::string& path);
  // False when there is no file of that name.
  bool SetReadOnly(const std::string& path, bool read_only);
  // Must be absolute; it need not exist.
  void SetCurrentDirectory(const std::string& path);
  const std::string& current_directory() const { return current_directory_; }

  // --- Inspection (names resolved case-blind, as by the interface) ---
  bool IsFile(const std::string& path);
  bool IsDir(const std::string& path);
  // The full path of what `path` leads to with every link resolved; the
  // empty text when it leads nowhere.
  std::string RealPath(const std::string& path);
  // The contents of a file; the empty text when there is none.
  std::string Contents(const std::string& path);
  // Changes with every write that reaches the file (write, append, copy onto
  // it, replace); 0 when there is no such file. Stamps only grow.
  uint64_t ModificationStamp(const std::string& path);
  // Every entry below the root as a full path, in byte order; a directory's
  // name ends with "/".
  std::vector<std::string> AllPaths() const;
  // Each changing call as "Name path" (or "Name from -> to"), with " failed"
  // behind it when it returned false, in call order.
  const std::vector<std::string>& operations() const { return operations_; }
  void ClearOperations() { operations_.clear(); }

  // --- Faults ---
  // From now on at most `bytes` more bytes can be stored: a write or append
  // beyond it stores what fits and fails; a copy or replace beyond it fails
  // and leaves the target as it was. Failed copies and replaces use nothing.
  void SetDiskLimit(uint64_t bytes);
  void ClearDiskLimit();
  // Deleting this entry fails (the name is resolved when the call is made).
  void RefuseDelete(const std::string& path);
  // Renaming from or onto this entry fails; so do a copy and a replace that
  // would rename their new data onto it.
  void RefuseRename(const std::string& path);

 private:
  struct Node;
  struct Location;

  Location Find(const std::string& path, bool follow_last, int depth = 0);
  Node* MakeParents(const std::string& full_path, std::string* name);
  bool EntryOf(const Location& location, platform::DirEntry* entry);
  bool Refused(const std::vector<std::string>& list, const Location& location) const;
  bool Record(const std::string& operation, bool ok);
  // Records a failed operation and keeps the system's text for `error_number`.
  bool Fail(const std::string& operation, int error_number);
  bool Fail(int error_number);
  // Fails because `node` is no regular file: a directory, or a special file.
  // An empty `operation` is not recorded.
  bool FailNotAFile(const std::string& operation, const Node* node);
  void Store(Node* file, std::string contents);
  // A new, empty file at `location`, whose parent must exist.
  Node* NewFile(const Location& location);
  // What WriteFile and AppendFile do; `name` heads the recorded operation.
  bool WriteOrAppend(const std::string& name, const std::string& path, const std::string& contents,
                     bool append);

  std::unique_ptr<Node> root_;
  std::string current_directory_ = "/";
  std::optional<uint64_t> disk_left_;
  std::vector<std::string> refused_deletes_;
  std::vector<std::string> refused_renames_;
  std::vector<std::string> operations_;
  uint64_t last_stamp_ = 0;
  std::string last_error_;
};

}  // namespace test_support
