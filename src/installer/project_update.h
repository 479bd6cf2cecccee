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

// The text before the first "=" of `entry` (all of it when there is none).
std::string_view EntryName(std::string_view entry);
// The text after the first "=" of `entry` (empty when there is none).
std::string_view EntryValue(std::string_view entry);

// Updates the project files of `dir` and then, depth first in listing order,
// of every directory below it. Hidden directories and links to directories
// are not entered.
void UpdateProjectTree(platform::FileSystem& file_system, platform::Console& console,
                       const std::string& dir, const StandardDirectories& directories);

// Updates one project file. Throws EIniFileError when it cannot be loaded;
// an error while it is changed or written is caught: the user is waited for
// (one line read) and the file stays as it was.
void UpdateProjectFile(platform::FileSystem& file_system, platform::Console& console,
                       const std::string& file, const StandardDirectories& directories);

}  // namespace installer
