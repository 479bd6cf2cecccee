// Short names for the long folders of a compile.
//
// fpc keeps file names in 255-character short strings: a source, unit or
// include file whose full name is longer is not found ("Cannot open file"
// with the name cut), and an output whose full name is longer (a unit's .o in
// -FU, the linker script in the folder of -o) is not written. The working
// directory and the folders themselves may be of any length. So each folder
// whose files could not be named in 255 characters is handed to fpc through
// a symbolic link with a short name, and fpc's lines are mapped back to the
// real folders before anyone sees them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/files.h"
#include "common/folder_names.h"

namespace qxkpd {

inline constexpr std::size_t kFpcNameLimit = 255;

// The least room kept for a file name in a folder: for the names fpc makes
// itself (link<pid>.res, a program's outputs) and include names with a folder
// before them ("{$I inc/head.inc}").
inline constexpr std::size_t kLeastNameRoom = 64;

// The links folders are ".qxkpd-links-PID-XXXXXX", named after the process
// that made them.
inline constexpr std::string_view kLinksFolderTag = "qxkpd-links";

// Whether fpc can name every file of `folder` whose name is at most
// `name_room` characters long.
bool FolderFits(std::string_view folder, std::size_t name_room);

// The length of the longest name of a regular file (a link is followed) in
// `folder` that is longer than `floor`, or `floor` when none is; 0 for a
// folder that cannot be read.
std::size_t LongestNameIn(const std::string& folder, std::size_t floor);

// The room to keep for file names in `folders`: kLeastNameRoom, or more when
// one of them holds a file with a longer name (with room for an extension
// that fpc adds or changes, as a unit's .ppu for its .pp).
// The names of one of them may be given as `known`, which is then not read again.
std::size_t NameRoom(const std::vector<std::string>& folders,
                     const kpplugin::FolderNames* known = nullptr);

// The process id in the name of a links folder ".qxkpd-links-PID-XXXXXX", or
// 0 for any other name.
long LinksFolderOwner(std::string_view name);

// Folders and their short names: the real folder i (1, 2, ...) is reached as
// `root`/i. An empty `root` names nothing: every path stays as it is.
class ShortNames {
 public:
  ShortNames() = default;
  // `folders` may end in "/"; each is taken without it.
  ShortNames(std::string root, const std::vector<std::string>& folders);

  // `path` (a folder or a path inside one) through the link of the longest
  // folder that holds it; unchanged when none does.
  std::string Short(std::string_view path) const;
  // `text` with every "`root`/i" that stands for a folder replaced by it.
  std::string Real(std::string_view text) const;

  const std::string& root() const { return root_; }
  const std::vector<std::string>& folders() const { return folders_; }

 private:
  std::string root_;
  std::vector<std::string> folders_;
};

// The short names of one compile, and the links folder that holds them while
// the object lives.
class ShortPaths {
 public:
  ShortPaths() = default;
  ~ShortPaths();
  ShortPaths(const ShortPaths&) = delete;
  ShortPaths& operator=(const ShortPaths&) = delete;

  // Gives each of `folders` that does not fit (with the NameRoom of all of
  // them) a link in a new links folder; makes nothing when all fit. The links
  // folder goes into `near` when its links fit there, otherwise into $TMPDIR
  // (when that is an absolute folder whose links fit) or /tmp; the links
  // folders of processes that no longer exist are removed from that place
  // first. False, with the reason in `error`, when no links could be made.
  // `known`: as for NameRoom.
  bool Make(const std::vector<std::string>& folders, const std::string& near, std::string* error,
            const kpplugin::FolderNames* known = nullptr);

  std::string Short(std::string_view path) const { return names_.Short(path); }
  std::string Real(std::string_view text) const { return names_.Real(text); }
  // The links folder, empty when none was made.
  const std::string& root() const { return names_.root(); }

 private:
  ShortNames names_;
};

// Removes the links folders in `parent` of processes that no longer exist;
// those of running processes, of this one, and every other entry stay.
void RemoveAbandonedLinksFolders(const std::string& parent);

}  // namespace qxkpd
