// The walk over the project files below the samples directory: every project
// file gets the standard directories of both targets and loses its last edit
// directory.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/error_output.h"
#include "platform/interruption.h"
#include "platform/tree_walker.h"

namespace installer {

inline constexpr const char kProjectPattern[] = "*.KPR";
inline constexpr const char kOs2ProjectSection[] = "Directories OS/2";
inline constexpr const char kWin32ProjectSection[] = "Directories Win32";
inline constexpr const char kLastEditDirKey[] = "LastEditDir";

// The lists of "key=value" entries that the project files receive.
struct StandardDirectories {
  std::vector<std::string> os2;
  std::vector<std::string> win32;
};

// How the walk treats the files it visits.
struct UpdateOptions {
  // Nothing is written: each file whose bytes would change is shown as a
  // unified diff after its "proceeding" line.
  bool dry_run = false;
  // After an error while a file is changed, wait for the user to press Enter
  // (one line read), as the dialogue does; a run without questions does not.
  bool wait_after_error = true;
  // An interruption ends the walk after the file in hand.
  const platform::Interruption* interruption = nullptr;
};

// What one walk over the project files works with and finds out. The
// console shows the files visited; standard error names each file that is
// left as it was for a reason, and each folder that could not be searched.
struct ProjectWalk {
  platform::Console& console;
  platform::ErrorOutput& errors;
  const StandardDirectories& directories;
  UpdateOptions options;
  // Cleared when a project file was left as it was for a reason told on
  // `errors`, or a folder could not be searched.
  bool all_updated = true;
  // The walker whose staged replacements the walk commits; set by
  // UpdateProjectTree.
  platform::TreeWalker* tree = nullptr;

  // Files counted as rewritten whose commit then failed.
  int not_written = 0;
  // The project files visited, and those of them left as they were for a
  // reason (named on `errors`, or an error while the file was changed).
  int visited = 0;
  int not_updated = 0;
};

// The text before the first "=" of `entry` (all of it when there is none).
std::string_view EntryName(std::string_view entry);
// The text after the first "=" of `entry` (empty when there is none).
std::string_view EntryValue(std::string_view entry);

// Updates the project files of `dir` and then, depth first in listing order,
// of every directory below it. Hidden directories and links to directories
// are not entered; a folder that is not there yields nothing. In each folder
// the temporary files that a killed run left beside its project files (see
// WalkDirectory::LeftoverTemporaries) are removed first, each announced as
// "removing <file> (left by a run that ended)"; a dry run announces them and
// removes nothing. Returns how
// many files were rewritten (in a dry run: how many would be). The rewrites
// are committed in batches (see TreeWalker::CommitReplacements), the last
// one before this returns, also when an error ends the walk; a file whose
// commit fails is named on standard error like any file left as it was.
int UpdateProjectTree(platform::TreeWalker& tree, ProjectWalk& walk, const std::string& dir);

// Updates the project file `name` of the walk's folder `dir`; `file` is its
// path as the console shows it. A file whose new bytes equal its current ones
// is left alone (not rewritten: its time stamp, inode and links stay).
// Throws EIniFileError when it cannot be opened or read. A file that is not a
// regular one, a link that leads outside the samples folder or to no project
// file, and a file that cannot be written back are left as they were, each
// with a line on standard error. An error while the file is changed or
// written is caught: the user is waited for (see UpdateOptions) and the file
// stays as it was. True when the file was rewritten (in a dry run: would be).
bool UpdateProjectFile(platform::WalkDirectory& dir, const std::string& name, ProjectWalk& walk,
                       const std::string& file);

}  // namespace installer
