// Private folders named after the process that made them,
// ".TAG-PID-XXXXXX", and the removal of those whose process has ended (a
// run killed before it could remove its own). Shared by the compiler
// libraries for their work and links folders.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The name (without folder) that MakeOwnedFolder gives to mkdtemp for `tag`.
std::string OwnedFolderPattern(std::string_view tag);

// Makes a new folder ".TAG-PID-XXXXXX" in `parent` (mode 0700); its path, or
// nothing (errno set).
std::optional<std::string> MakeOwnedFolder(const std::string& parent, std::string_view tag);

// The process id in a name ".TAG-PID-XXXXXX" (the last part letters and
// digits), or 0 for any other name.
pid_t OwnedFolderOwner(std::string_view name, std::string_view tag);

// Whether the entry `name` of `parent` is such a folder (not a link) of this
// user whose process has ended.
bool IsAbandonedOwnedFolder(const std::string& parent, const std::string& name,
                            std::string_view tag);

// Removes `path` and everything below it; links are removed, never followed.
void RemoveTree(const std::string& path);

// Removes the folders of `tag` in `parent` whose process has ended.
void RemoveAbandonedOwnedFolders(const std::string& parent, std::string_view tag);

}  // namespace platform
