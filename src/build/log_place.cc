/*
 * Settles the log's name through early returns and leaves the file itself to tcLog. The disk is
 * touched only in the last case, and only when folders are to be made.
 */
#include "build/log_place.h"

#include "build/directory_table.h"
#include "platform/paths.h"

namespace build {

namespace {

bool IsDirectory(platform::FileSystem& fs, const std::string& path) {
  platform::DirEntry entry;
  return fs.Stat(path, &entry) && entry.is_directory();
}

// Makes `dir` (ending in "/") and every folder above it that is missing.
void MakeFolders(platform::FileSystem& fs, const std::string& dir) {
  std::string path;
  for (const std::string& component : platform::SplitComponents(dir)) {
    // An absolute "/a/b/" grows as "/a", "/a/b"; a relative "a/b/" as "a", "a/b". A failed MakeDir
    // is not reported here but shows when the log cannot be created.
    path += (dir.front() == '/' || !path.empty() ? "/" : "") + component;
    if (!IsDirectory(fs, path)) fs.MakeDir(path);
  }
}

}  // namespace

LogPlace ChooseLogPlace(platform::FileSystem& fs, const MarbuildOptions& options,
                        const MarbuildServices& services, bool make_folders) {
  if (options.log_file) return {*options.log_file, LogName::kAsGiven, std::nullopt};
  const std::string program_dir = ProgramDirectory(services.program_file);
  LogPlace designed{program_dir + "Marbuild", LogName::kDesigned, std::nullopt};
  // Without a check every folder counts as writable.
  if (!services.can_create_in || services.can_create_in(program_dir)) return designed;
  if (services.state_home.empty()) return designed;
  const std::string dir = services.state_home + kStateLogFolder;
  if (make_folders) MakeFolders(fs, dir);
  // An empty program folder means the current directory, so it is named "./".
  return {dir + "Marbuild", LogName::kDesigned, program_dir.empty() ? "./" : program_dir};
}

}  // namespace build
