// The file system as the build driver and the installer see it.
//
// Every path handed to this interface is resolved component by component
// without regard to the case of ASCII letters: the exact spelling is tried
// first; otherwise the first entry (in ascending byte order) whose name equals
// the component ignoring ASCII case is taken. A name that exists in no case
// is created as spelled. The separator is "/".
//
// No call throws. Calls that can fail return false (or an empty result);
// LastError() then tells why.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// Attribute bits, as a directory search reports them and as a search mask
// admits them.
enum Attribute : unsigned {
  kReadOnly = 0x01,   // the owner's write bit is clear
  kHidden = 0x02,     // the name starts with "." (other than "." and "..")
  kSystem = 0x04,     // never set on this platform
  kDirectory = 0x10,  // a directory, or a link to one
  kArchive = 0x20,    // not used
};

// Masks used by the programs.
inline constexpr unsigned kAnyEntry =
    kReadOnly | kHidden | kSystem | kDirectory | kArchive;  // 0x37
// Any file, hidden, system and read-only ones included, no directories.
inline constexpr unsigned kAnyFile = kReadOnly | kHidden | kSystem | kArchive;
// Subdirectories and plain files; hidden and system entries are not listed.
inline constexpr unsigned kVisibleEntry = kReadOnly | kDirectory | kArchive;

struct DirEntry {
  std::string name;         // as stored on disk, without its directory
  unsigned attributes = 0;  // Attribute bits
  bool symlink = false;     // the entry itself is a symbolic link
  // What the entry leads to (after following links) exists and is neither a
  // regular file nor a directory: a FIFO, a socket or a device.
  bool special = false;

  bool is_directory() const { return (attributes & kDirectory) != 0; }
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Lists the entries of the directory part of `pattern` whose names match its
  // last component ("*" any run, "?" one character, case-blind; "*.*" matches
  // every name). An entry is admitted when each of its hidden, system and
  // directory bits is also set in `mask`. "." and ".." come first when the mask
  // admits directories, then the other entries in ascending order of their
  // names ignoring ASCII case (ties in byte order). A directory that does not
  // exist or cannot be read yields nothing.
  virtual std::vector<DirEntry> Search(const std::string& pattern, unsigned mask) = 0;

  // True when an entry of that name (file or directory, any attributes) exists.
  virtual bool Exists(const std::string& path) = 0;

  // Attributes of an existing entry; false when there is none. A link reports
  // the attributes of what it points to, with `symlink` set.
  virtual bool Stat(const std::string& path, DirEntry* entry) = 0;

  // Creates one directory level.
  virtual bool MakeDir(const std::string& path) = 0;

  // Deletes one file. Directories and read-only files are refused.
  virtual bool DeleteFile(const std::string& path) = 0;

  // Deletes the files directly inside the directory `dir` (every entry that
  // is no directory, hidden ones too), each as DeleteFile does, passing over
  // those it refuses, in no set order; once `stop` says so, no further file
  // is deleted.
  virtual void DeleteFilesIn(const std::string& dir, const std::function<bool()>& stop) {
    for (const DirEntry& entry : Search(dir + "/*.*", kAnyEntry)) {
      if (stop()) return;
      if (!entry.is_directory()) DeleteFile(dir + "/" + entry.name);
    }
  }

  // Renames a file or directory; an existing plain target is replaced unless
  // it is read-only.
  virtual bool Rename(const std::string& from, const std::string& to) = 0;

  // Copies a file, replacing an existing target (unless it is read-only). The
  // data goes to a temporary name beside the target first and is renamed into
  // place, so a failed copy leaves no partial target.
  virtual bool CopyFile(const std::string& from, const std::string& to) = 0;

  // Reads a whole file. With `for_writing` the open must also allow writing,
  // so a read-only file is refused. Only a regular file is read: anything else
  // is refused without a read, and the open never waits (a FIFO cannot hold
  // the call up).
  virtual bool ReadFile(const std::string& path, bool for_writing, std::string* contents) = 0;

  // Creates or truncates a file and writes `contents` into it (in place: a
  // write that fails part way leaves what was written). Only a regular file
  // is written: anything else of that name (a FIFO, a device) is refused at
  // once, without waiting and without writing, and a dangling link leads to
  // no file.
  virtual bool WriteFile(const std::string& path, const std::string& contents) = 0;

  // Appends to a file, creating it when it does not exist; refuses what
  // WriteFile refuses.
  virtual bool AppendFile(const std::string& path, const std::string& contents) = 0;

  // Replaces a file as a whole: a new temporary file in the same directory,
  // created exclusively, given the original's permission bits (and owner and
  // group where possible) and every extended attribute (POSIX ACLs included),
  // synced, renamed over the original, directory synced. A file with more
  // than one name (hard links) is rewritten in place instead, after its space
  // has been reserved, so that every name shows the new contents. A file
  // reached through a symbolic link is replaced at the link's target. On any
  // failure the original stays byte for byte and no temporary is left.
  virtual bool ReplaceFile(const std::string& path, const std::string& contents) = 0;

  // The full path, formed lexically: a relative name is joined to the current
  // directory and "." and ".." components are folded; links are not resolved.
  // A trailing "/" is kept. Returns the empty text when it cannot be formed
  // (an empty path, or no current directory).
  virtual std::string FullPath(const std::string& path) = 0;

  // The path as found on disk after case-blind resolution (components that do
  // not exist keep their spelling).
  virtual std::string Resolve(const std::string& path) = 0;

  // The system's reason for the last call that returned false, e.g. "No
  // space left on device"; a call that succeeds leaves it as it was.
  virtual std::string LastError() const = 0;
};

}  // namespace platform
