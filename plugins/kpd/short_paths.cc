/*
 * Gives folders with long names short ones by way of numbered symbolic links, and turns the short
 * names in fpc's output back into the real ones. ShortPaths::Make works out how much room file
 * names need, picks the folders that leave too little, finds a place for a links folder and fills
 * it. The resulting ShortNames does the text work in both directions, and the ShortPaths object
 * removes the links when it ends.
 */
#include "kpd/short_paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>

#include "common/files.h"
#include "common/text_util.h"
#include "platform/owned_folders.h"

namespace qxkpd {
namespace {

// fpc writes "X.ppu" for "X.pp" and "X.or" for a program "X".
constexpr std::size_t kExtensionRoom = 4;

// The root "/" keeps its slash. The result points into the argument, so it must not outlive it.
std::string_view WithoutTrailingSlash(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// The places for the links folder, in the order they are tried: beside the
// work directory when the links fit there, then the temporary folders.
std::vector<std::string> LinksFolderPlaces(const std::string& near, std::size_t last_link,
                                           std::size_t name_room) {
  // The last link has the longest number, so if its path leaves enough room the others do too:
  // with 12 folders "/12" is measured, not "/1".
  const std::string tail =
      "/" + platform::OwnedFolderPattern(kLinksFolderTag) + "/" + std::to_string(last_link);
  std::vector<std::string> places;
  auto add_when_fits = [&](const std::string& parent) {
    if (!parent.empty() && parent.front() == '/' && kpplugin::IsDirectory(parent) &&
        FolderFits(std::string(WithoutTrailingSlash(parent)) + tail, name_room)) {
      places.push_back(parent);
    }
  };
  add_when_fits(near);
  const char* tmpdir = std::getenv("TMPDIR");
  if (tmpdir != nullptr) add_when_fits(tmpdir);
  // Shorter than any other place: taken even when the longest name would not fit.
  places.push_back("/tmp");
  return places;
}

}  // namespace

bool FolderFits(std::string_view folder, std::size_t name_room) {
  // The 1 is the slash before the file name: 190 + 1 + 64 = 255 still fits, 191 does not.
  return WithoutTrailingSlash(folder).size() + 1 + name_room <= kFpcNameLimit;
}

std::size_t LongestNameIn(const std::string& folder, std::size_t floor) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return 0;
  std::size_t longest = floor;
  while (const dirent* e = readdir(dir)) {
    const std::size_t length = std::strlen(e->d_name);
    // Looking at the length first saves the type check, and a possible stat, for names that could
    // not change the result.
    if (length <= longest) continue;
    bool regular = e->d_type == DT_REG;
    // A link, or an entry whose type the file system does not give, has to be looked up. The
    // lookup follows links, so one that leads nowhere fails and does not count.
    if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
      struct stat target;
      regular = fstatat(dirfd(dir), e->d_name, &target, 0) == 0 && S_ISREG(target.st_mode);
    }
    if (regular) longest = length;
  }
  closedir(dir);
  return longest;
}

std::size_t NameRoom(const std::vector<std::string>& folders, const kpplugin::FolderNames* known) {
  // Names no longer than this leave the least room.
  const std::size_t floor = kLeastNameRoom - kExtensionRoom;
  // With 64 as the least room and 4 for the extension the floor is 60: a name of 61 characters is
  // the first to raise the room, to 65.
  std::size_t room = kLeastNameRoom;
  std::set<std::string_view> seen;  // a folder named twice is read once
  for (const std::string& folder : folders) {
    if (!seen.insert(WithoutTrailingSlash(folder)).second) continue;
    // Answered from the names in memory, which may already differ from what the disk would show.
    if (known != nullptr && WithoutTrailingSlash(folder) == WithoutTrailingSlash(known->dir())) {
      known->ForEachName([&](const std::string& name) {
        if (name.size() + kExtensionRoom > room && known->IsRegularFile(name)) {
          room = name.size() + kExtensionRoom;
        }
      });
      continue;
    }
    const std::size_t longest = LongestNameIn(std::string(WithoutTrailingSlash(folder)), floor);
    // Also passes over an unreadable folder, for which the length is 0.
    if (longest > floor) room = std::max(room, longest + kExtensionRoom);
  }
  return room;
}

long LinksFolderOwner(std::string_view name) {
  return platform::OwnedFolderOwner(name, kLinksFolderTag);
}

ShortNames::ShortNames(std::string root, const std::vector<std::string>& folders)
    : root_(std::move(root)) {
  for (const std::string& folder : folders) folders_.emplace_back(WithoutTrailingSlash(folder));
}

std::string ShortNames::Short(std::string_view path) const {
  std::size_t best = folders_.size();
  for (std::size_t i = 0; i < folders_.size(); ++i) {
    const std::string& folder = folders_[i];
    // The character after the folder must be a slash or the end, or "/a/long" would also claim
    // "/a/longer/x".
    const bool holds = path.substr(0, folder.size()) == folder &&
                       (path.size() == folder.size() || path[folder.size()] == '/');
    if (holds && (best == folders_.size() || folder.size() > folders_[best].size())) best = i;
  }
  if (best == folders_.size()) return std::string(path);
  // Links are numbered from 1, as Make creates them and Real reads them.
  return root_ + "/" + std::to_string(best + 1) + std::string(path.substr(folders_[best].size()));
}

std::string ShortNames::Real(std::string_view text) const {
  // With an empty root the search would be for "/" alone, and "/1" in any text could be taken for
  // a link.
  if (root_.empty()) return std::string(text);
  const std::string head = root_ + "/";
  std::string real;
  std::size_t done = 0;
  for (std::size_t at; (at = text.find(head, done)) != std::string_view::npos;) {
    std::size_t end = at + head.size();
    std::size_t number = 0;
    // Stops once the number is past the last folder, so a long row of digits cannot overflow. The
    // digit that then follows, or the number itself, rules the match out below.
    while (end < text.size() && IsAsciiDigit(text[end]) && number <= folders_.size()) {
      number = number * 10 + static_cast<std::size_t>(text[end] - '0');
      ++end;
    }
    // Only the exact form Short writes is accepted: no leading zero, a number in range, and no
    // further digit, so "/11" is never read as folder 1.
    const bool link = end > at + head.size() && text[at + head.size()] != '0' && number >= 1 &&
                      number <= folders_.size() && (end == text.size() || !IsAsciiDigit(text[end]));
    real.append(text.substr(done, at - done));
    real.append(link ? std::string_view(folders_[number - 1]) : text.substr(at, end - at));
    // The search goes on behind the match, so a folder just put in is not searched again.
    done = end;
  }
  real.append(text.substr(done));
  return real;
}

ShortPaths::~ShortPaths() {
  if (!names_.root().empty()) kpplugin::RemoveTree(names_.root());
}

bool ShortPaths::Make(const std::vector<std::string>& folders, const std::string& near,
                      std::string* error, const kpplugin::FolderNames* known) {
  const std::size_t room = NameRoom(folders, known);
  std::vector<std::string> long_folders;
  for (const std::string& given : folders) {
    const std::string folder(WithoutTrailingSlash(given));
    if (FolderFits(folder, room)) continue;
    bool known = false;
    for (const std::string& other : long_folders) known = known || other == folder;
    if (!known) long_folders.push_back(folder);
  }
  // The names stay empty, so paths pass unchanged and there is nothing to remove at the end.
  if (long_folders.empty()) return true;

  for (const std::string& parent : LinksFolderPlaces(near, long_folders.size(), room)) {
    // A compile that was killed could not remove its links folder.
    RemoveAbandonedLinksFolders(parent);
    const std::optional<std::string> made = platform::MakeOwnedFolder(parent, kLinksFolderTag);
    if (!made) {
      *error = "cannot create a folder for the short names of long folders in " + parent + ": " +
               std::strerror(errno);
      // The next place is tried and may succeed with this text still in `error`; the return value
      // is what tells.
      continue;
    }
    const std::string root = *made;
    for (std::size_t i = 0; i < long_folders.size(); ++i) {
      const std::string link = root + "/" + std::to_string(i + 1);
      // A link may lead to a folder that does not exist yet. A failure here ends the attempt
      // without trying other places.
      if (symlink(long_folders[i].c_str(), link.c_str()) != 0) {
        *error = "cannot link " + link + " to " + long_folders[i] + ": " + std::strerror(errno);
        kpplugin::RemoveTree(root);
        return false;
      }
    }
    // Set only when every link is there; until then the destructor knows of no folder, which is
    // why the failure above removes it itself.
    names_ = ShortNames(root, long_folders);
    return true;
  }
  return false;
}

void RemoveAbandonedLinksFolders(const std::string& parent) {
  platform::RemoveAbandonedOwnedFolders(parent, kLinksFolderTag);
}

}  // namespace qxkpd
