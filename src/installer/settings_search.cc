/*
 * Searches a folder tree depth first and hands the result back through the caller's path string.
 * Each level looks for the file in its own folder before it goes into the subdirectories, so a hit
 * near the top ends the walk early. The console shows one status line that the next one
 * overwrites.
 */
#include "installer/settings_search.h"

#include "installer/installer_paths.h"

namespace installer {
namespace {

using platform::Color;

void ShowSearching(platform::Console& console, const std::string& path) {
  console.SetColor(Color::kWhite);
  console.Write("searching ");
  console.SetColor(Color::kLightRed);
  console.Write(path);
  console.SetColor(Color::kWhite);
  // Clears what a longer path shown before has left on the row.
  console.ClearToEndOfRow();
  console.CarriageReturn();
}

}  // namespace

bool FindSettingsFile(platform::FileSystem& file_system, platform::Console& console,
                      std::string& path, const platform::Interruption* interruption,
                      bool folders_only) {
  for (const platform::DirEntry& found :
       file_system.Search(JoinInstallerPath(path, kSettingsFileName), platform::kAnyFile)) {
    // A FIFO or a device of that name would hold the reading up or never end.
    if (found.special) continue;
    path = JoinInstallerPath(path, found.name);
    return true;
  }
  for (const platform::DirEntry& entry :
       file_system.Search(JoinInstallerPath(path, "*.*"), platform::kVisibleEntry)) {
    if (platform::IsInterrupted(interruption)) break;
    std::string sub = JoinInstallerPath(path, entry.name);
    const bool dots = entry.name == "." || entry.name == "..";
    if (!folders_only || (!dots && entry.is_directory() && !entry.symlink)) {
      ShowSearching(console, sub);
    }
    // Entering "." or ".." would make the recursion endless.
    if (dots) continue;
    // A link to a directory could lead back up the tree.
    if (entry.symlink && entry.is_directory()) continue;
    // The call rewrites `sub`: the file's path on a hit, empty otherwise. `path` must stay intact
    // until then, since the next entries are joined to it.
    if (FindSettingsFile(file_system, console, sub, interruption, folders_only)) {
      path = std::move(sub);
      return true;
    }
  }
  path.clear();
  return false;
}

}  // namespace installer
