/*
 * Walks a directory with opendir and readdir, either collecting its names or looking for one of
 * them. An empty path means the current directory, and a folder that cannot be opened counts as
 * one without entries.
 */
#include "platform/folder_listing.h"

#include <dirent.h>

#include <string_view>

#include "platform/ascii_case.h"

namespace platform {
namespace {

bool IsDotOrDotDot(std::string_view name) { return name == "." || name == ".."; }

}  // namespace

std::vector<std::string> ListNames(const std::string& dir) {
  std::vector<std::string> names;
  DIR* stream = opendir(dir.empty() ? "." : dir.c_str());
  if (stream == nullptr) return names;
  while (const dirent* entry = readdir(stream)) {
    if (!IsDotOrDotDot(entry->d_name)) names.emplace_back(entry->d_name);
  }
  closedir(stream);
  return names;
}

bool FindInFolderCaseBlind(const std::string& dir, const std::string& name, std::string* match) {
  DIR* stream = opendir(dir.empty() ? "." : dir.c_str());
  if (stream == nullptr) return false;
  bool found = false;
  while (const dirent* entry = readdir(stream)) {
    const std::string_view candidate(entry->d_name);
    if (IsDotOrDotDot(candidate) || !EqualIgnoringAsciiCase(candidate, name)) continue;
    // readdir promises no order, so the smallest match so far is kept: "README" beats "Readme"
    // because 'E' sorts before 'e'.
    if (!found || candidate < std::string_view(*match)) {
      match->assign(candidate);
      found = true;
    }
  }
  closedir(stream);
  return found;
}

}  // namespace platform
