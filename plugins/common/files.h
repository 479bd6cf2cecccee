// File-system services of the compiler libraries. Names are matched without
// regard to ASCII case, as the build expects: a path component that does not
// exist as spelled is matched to an existing entry whose name differs only in
// case (the first such name in byte order).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kpplugin {

class FolderNames;

// `path` made absolute against the current directory, "." and ".." folded.
std::string AbsolutePath(std::string_view path);

// The existing entry that `path` names case-blind, or nothing.
std::optional<std::string> ResolveCaseBlind(std::string_view path);

bool IsDirectory(const std::string& path);
bool IsRegularFile(const std::string& path);
// Whether the entry `path` names is itself a symbolic link (a final "/" does
// not make it followed).
bool IsSymbolicLink(const std::string& path);

// The modification time in nanoseconds, or -1 when the entry is missing.
long long ModificationTime(const std::string& path);

// What tells one version of a file from the next: a file rewritten in place
// keeps its inode but not its time, a file replaced by a rename gets a new inode.
struct FileVersion {
  long long modified = 0;  // nanoseconds
  long long size = 0;
  uint64_t inode = 0;
  bool operator==(const FileVersion&) const = default;
};
std::optional<FileVersion> VersionOf(const std::string& path);
// `*known` when the caller knows it, else the version `path` has now.
std::optional<FileVersion> VersionOf(const std::string& path, const FileVersion* known);

// What tells one state of an entry from the next more strictly than its
// version: the entry, its size and the times of both kinds of change.
struct EntryIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  long long size = 0;
  long long modified = 0;  // nanoseconds
  long long changed = 0;   // nanoseconds
  bool operator==(const EntryIdentity&) const = default;
};
// The identity of what `path` leads to (a link is followed), or nothing.
std::optional<EntryIdentity> IdentityOf(const std::string& path);

// The versions of those of `names` in `dir` that are regular files (a link is
// followed), looked up from the folder without walking its path each time.
std::vector<std::pair<std::string, FileVersion>> RegularFileVersionsIn(
    const std::string& dir, const std::vector<std::string>& names);

// Tells whether files are regular files (a link is followed), as
// IsRegularFile does, each looked up from its folder, which is opened once
// for all of its files while the object lives.
class RegularFileLookup {
 public:
  RegularFileLookup() = default;
  ~RegularFileLookup();
  RegularFileLookup(const RegularFileLookup&) = delete;
  RegularFileLookup& operator=(const RegularFileLookup&) = delete;

  bool IsRegularFile(const std::string& path);
  // Looks at all of `paths` now, several at once, for the calls to come.
  void LookAhead(const std::vector<std::string>& paths);

 private:
  bool LookUp(const std::string& path);
  int FolderOf(const std::string& path, std::size_t slash);

  std::map<std::string, int> folders_;  // descriptors by folder, -1 for one that cannot be opened
  std::map<std::string, bool> ahead_;   // what LookAhead found
};

// The names in `dir` without "." and "..", unsorted; empty when it cannot be read.
std::vector<std::string> ListDirectory(const std::string& dir);

// `path` with every link resolved, or nothing when it does not exist.
std::optional<std::string> RealPath(const std::string& path);

bool ReadWholeFile(const std::string& path, std::string* contents);
// The same, with the version of the file read in `version`, or nothing there
// when the file changed while it was read.
bool ReadWholeFile(const std::string& path, std::string* contents,
                   std::optional<FileVersion>* version);

// A file read from front to back, a piece at a time.
class SequentialFile {
 public:
  SequentialFile() = default;
  SequentialFile(const SequentialFile&) = delete;
  SequentialFile& operator=(const SequentialFile&) = delete;
  ~SequentialFile();

  bool Open(const std::string& path);
  // Appends at most `most` further bytes to `contents`; false when the file
  // cannot be read. Nothing is appended at its end.
  bool ReadMore(std::size_t most, std::string* contents);

 private:
  int fd_ = -1;
};

// Writes `contents` to `dir`/`name` through a temporary file and a rename, so
// a failed write leaves no partial file. Entries of `dir` whose names equal
// `name` ignoring case are replaced, so exactly one spelling remains.
bool WriteFileReplacing(const std::string& dir, const std::string& name, std::string_view contents,
                        std::string* error);
// The same in the folder of `folder`, whose names tell the other spellings
// and follow what was placed and removed; and a copy of `source`, and a move
// of it (in the same file system), placed the same way.
bool WriteFileReplacing(FolderNames& folder, const std::string& name, std::string_view contents,
                        std::string* error);
// The same, with the version of the file written in `written`; the
// temporary file lies in `temp_dir` when one is given (a small folder of the
// same file system: a new name costs more in a large folder).
bool WriteFileReplacing(FolderNames& folder, const std::string& name, std::string_view contents,
                        std::string* error, FileVersion* written, const std::string& temp_dir = "");
bool CopyFileReplacing(const std::string& source, FolderNames& folder, const std::string& name,
                       std::string* error);
// Copies `source` to a new temporary file in `dir` for `name`; its path in
// `temp`. False when anything fails, with nothing left behind: the caller
// then copies as CopyFileReplacing does, which tells what failed.
bool CopyToTemporary(const std::string& source, const std::string& dir, const std::string& name,
                     std::string* temp);
bool MoveFileReplacing(const std::string& source, FolderNames& folder, const std::string& name,
                       std::string* error);

// A new private directory ".TAG-PID-XXXXXX" inside `parent`, named after the
// calling process (PID) so that RemoveAbandonedTempDirectories can tell
// whether its owner still runs; nothing on failure.
std::optional<std::string> MakeOwnedTempDirectory(const std::string& parent, const std::string& tag,
                                                  std::string* error);
// Removes the directories of `folder` that MakeOwnedTempDirectory made with
// `tag` for a process that no longer exists (one killed before it could
// remove its own); those of running processes, this one's, and every other
// entry stay. The names of `folder` tell the candidates and lose those
// removed.
void RemoveAbandonedTempDirectories(FolderNames& folder, const std::string& tag);
// Removes a directory tree that we created; links are removed, not followed.
void RemoveTree(const std::string& path);

}  // namespace kpplugin
