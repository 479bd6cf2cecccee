// The walk over the project files below the samples directory: every project
// file gets the standard directories of both targets and loses its last edit
// directory.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/file_system.h"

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
};

// The text before the first "=" of `entry` (all of it when there is none).
std::string_view EntryName(std::string_view entry);
// The text after the first "=" of `entry` (empty when there is none).
std::string_view EntryValue(std::string_view entry);

// Updates the project files of `dir` and then, depth first in listing order,
// of every directory below it. Hidden directories and links to directories
// are not entered. Returns how many files were rewritten (in a dry run: how
// many would be).
int UpdateProjectTree(platform::FileSystem& file_system, platform::Console& console,
                      const std::string& dir, const StandardDirectories& directories,
                      const UpdateOptions& options = {});

// Updates one project file. A file whose new bytes equal its current ones is
// left alone (not rewritten: its time stamp, inode and links stay). Throws
// EIniFileError when it cannot be loaded; an error while it is changed or
// written is caught: the user is waited for (see UpdateOptions) and the file
// stays as it was. True when the file was rewritten (in a dry run: would be).
bool UpdateProjectFile(platform::FileSystem& file_system, platform::Console& console,
                       const std::string& file, const StandardDirectories& directories,
                       const UpdateOptions& options = {});

}  // namespace installer
