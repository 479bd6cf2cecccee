// A walk over a folder tree that opens what it checked. Every folder is
// opened relative to the folder above it and never through a link, and a
// file is opened relative to its folder, so no folder on the way can be
// swapped for a link between a look and an open, and a tree deeper than the
// system's path limit is reached all the same. Files that are not regular are
// never opened as files, and no open waits (a FIFO cannot hold the walk up).
//
// Names handed to a folder are entry names as its List reports them, taken
// exactly as spelled.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_system.h"

namespace platform {

// A regular file opened by a walk, for reading and writing. Reads and the
// rewrite go to the file that was opened and to the folder that holds it,
// whatever happens to the path meanwhile.
class WalkFile {
 public:
  virtual ~WalkFile() = default;
  // The whole contents.
  virtual bool Read(std::string* contents) = 0;
  // Gives the file `contents` as FileSystem::ReplaceFile does: one name,
  // through a temporary file beside it, mode, owner, group and extended
  // attributes kept; several names (hard links), in place after the space is
  // reserved. On failure the file stays byte for byte as it was.
  virtual bool Replace(const std::string& contents) = 0;
  // Replace as part of the walker's batch: the new contents are written now
  // (a failure then leaves the file as it was), and the file gets them at
  // the walker's next CommitReplacements, durably and as a whole. Until then
  // the file keeps its old contents, though a walk that opens it again reads
  // the staged ones. `label` names the file in a failure of the commit. A
  // walker without batches replaces at once. The object is not used again
  // afterwards.
  virtual bool StageReplace(const std::string& contents, const std::string& label) {
    static_cast<void>(label);
    return Replace(contents);
  }
  // The system's reason for the last call that returned false.
  virtual std::string LastError() const = 0;
};

enum class WalkOpenStatus {
  kOpened,
  kNotRegular,       // the entry, or a link's target, is a folder, FIFO, socket or device
  kLinkOutsideTree,  // a link whose target lies outside the folder the walk started in
  kLinkNoMatch,      // a link whose target's name does not match the pattern asked for
  kLinkUnresolved,   // a link that could not be followed; `reason` tells why
  kCannotOpen,       // a regular file that cannot be opened for reading and writing
                     // (a read-only one among them); `reason` tells why
};

struct WalkOpen {
  WalkOpenStatus status = WalkOpenStatus::kCannotOpen;
  std::unique_ptr<WalkFile> file;  // set for kOpened
  std::string reason;              // the system's reason where the status has one
};

class WalkDirectory {
 public:
  virtual ~WalkDirectory() = default;
  // The entries as FileSystem::Search lists this folder for `name_pattern`
  // and `mask` ("." and ".." included when the mask admits folders), as the
  // folder was when it was opened.
  virtual std::vector<DirEntry> List(std::string_view name_pattern, unsigned mask) = 0;
  // The subfolder `name`, never through a link. Null with `reason` left empty
  // when no folder of that name is there (gone, not a folder, or a link);
  // null with `reason` set when it is there but cannot be opened (no
  // permission, no descriptor left).
  virtual std::unique_ptr<WalkDirectory> OpenDirectory(const std::string& name,
                                                       std::string* reason) = 0;
  // Opens the regular file `name` for reading and writing. A symbolic link is
  // followed only when its target (every link on the way resolved) lies
  // inside the folder the walk started in and its name matches
  // `link_pattern`; the target is then opened by walking down to it from that
  // folder, again never through a link.
  virtual WalkOpen OpenFile(const std::string& name, std::string_view link_pattern) = 0;
  // The temporary files that rewrites of files matching `pattern` left in
  // this folder, as it was when it was opened, because the process that made
  // them ended before it renamed or removed them (it was killed): regular
  // files with one name, named as a rewrite names them ("." NAME "." PID "."
  // N ".tmp", NAME matching `pattern` or the cut start of a name here that
  // does), PID a process that no longer exists, and owned by this process's
  // user or by the owner of the file NAME (whose owner a rewrite gives them).
  virtual std::vector<std::string> LeftoverTemporaries(std::string_view pattern) {
    static_cast<void>(pattern);
    return {};
  }
  // Removes the entry `name` that LeftoverTemporaries gave, unless it is no
  // longer the file it was then; false with `reason` set when it cannot.
  virtual bool RemoveLeftover(const std::string& name, std::string* reason) {
    static_cast<void>(name);
    *reason = "not supported";
    return false;
  }
};

// A staged replacement that did not come about: the file kept its old
// contents.
struct ReplaceFailure {
  std::string label;   // as given to StageReplace
  std::string reason;  // the system's reason
};

class TreeWalker {
 public:
  virtual ~TreeWalker() = default;
  // True when the staged replacements reached the batch's size, so that they
  // should be committed before the next file.
  virtual bool CommitDue() const { return false; }
  // Makes every replacement staged since the last commit the file's contents:
  // the new data of all of them is flushed to disk first, then each is
  // renamed into place, then the folders touched are flushed. A file is
  // therefore wholly old or wholly new whenever the machine may stop, and all
  // are on disk when this returns. Returns those that failed; each of them kept its old contents
  // and left no temporary file.
  virtual std::vector<ReplaceFailure> CommitReplacements() { return {}; }
  // Opens the folder a walk starts in; `path` is resolved case-blind like
  // every path of the file system, and it may be a link. Null with `reason`
  // left empty when no folder is there; null with `reason` set when it cannot
  // be opened.
  virtual std::unique_ptr<WalkDirectory> OpenTree(const std::string& path, std::string* reason) = 0;
};

}  // namespace platform
