/*
 * Finds symbolic links by testing each path prefix below the source root, from the top down, for
 * every folder of BuildFolders. It only reads the file system, and the table must have been
 * derived first.
 */
#include "build/folder_links.h"

#include <algorithm>

#include "build/build_reasons.h"

namespace build {

std::vector<std::string> LinkedBuildFolders(platform::FileSystem& fs, const DirectoryTable& Dirs) {
  std::vector<std::string> links;
  const std::string& root = Dirs.SourcePath;
  for (const BuildFolder& folder : BuildFolders(Dirs)) {
    // Each entry of the table starts with the root and ends in "/".
    for (std::size_t end = folder.path.find('/', root.size()); end != std::string::npos;
         end = folder.path.find('/', end + 1)) {
      platform::DirEntry entry;
      // The prefix goes in without its final "/", since a trailing slash would make a lookup
      // follow the link.
      if (!fs.Stat(folder.path.substr(0, end), &entry)) break;  // the build makes the rest
      if (!entry.symlink) continue;
      const std::string link = folder.path.substr(0, end + 1);
      // Several folders can share one link: "/src/IDE/" lies on the way to both IDE outputs.
      if (std::find(links.begin(), links.end(), link) == links.end()) links.push_back(link);
      break;
    }
  }
  return links;
}

std::string LinkedFolderLine(const std::string& path) {
  return ActionFailureLine(path,
                           "is a symbolic link: the build's folders must lie in the source tree");
}

}  // namespace build
