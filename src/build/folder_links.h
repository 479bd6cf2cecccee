// The build's own folders must be real folders of the source tree: the
// build deletes the plain files of some of them and writes into all of
// them, so a symbolic link among them would turn that onto whatever it
// points at. The source root itself may be a link; it is what the user named.
#pragma once

#include <string>
#include <vector>

#include "build/directory_table.h"
#include "platform/file_system.h"

namespace build {

// The entries below the source root on the way to each of BuildFolders that
// are symbolic links (dangling ones too), each once, ending in "/", in the
// order the folder step meets them. What lies beyond a link is not looked at.
std::vector<std::string> LinkedBuildFolders(platform::FileSystem& fs, const DirectoryTable& Dirs);

// "marbuild: PATH: is a symbolic link: the build's folders must lie in the
// source tree".
std::string LinkedFolderLine(const std::string& path);

}  // namespace build
