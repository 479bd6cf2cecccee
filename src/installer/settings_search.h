// The depth-first search for the IDE's settings file below the installation
// directory.
#pragma once

#include <string>

#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/interruption.h"

namespace installer {

inline constexpr const char kSettingsFileName[] = "ORVEL.INI";

// Looks for the settings file in `path`, then depth first in the directories
// below it in listing order, showing a status line for every entry listed.
// True with `path` replaced by the file's path (its name as the directory
// holds it); false with `path` emptied. Hidden directories and links to
// directories are not entered; an entry of that name that is (or leads to) a
// FIFO, socket or device is passed over. An interruption ends the search
// before the next entry, as if nothing was found. With `folders_only` (a run
// without questions, whose output is read as a log) the status line is shown
// only for the folders entered, not for "." and ".." nor for plain files.
bool FindSettingsFile(platform::FileSystem& file_system, platform::Console& console,
                      std::string& path, const platform::Interruption* interruption = nullptr,
                      bool folders_only = false);

}  // namespace installer
