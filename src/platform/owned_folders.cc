/*
 * Puts the maker's process id into a folder's name, so that a later run can tell from the name
 * alone whose folder it is. The cleanup lists the parent, parses each name, asks the system
 * whether that process still exists and removes the tree if not. Making and parsing share Head and
 * kRandomPart, so the two sides must change together.
 */
#include "platform/owned_folders.h"

#include <ftw.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/folder_listing.h"

namespace platform {
namespace {

constexpr std::size_t kRandomPart = 6;  // the "XXXXXX" of mkdtemp

std::string Head(std::string_view tag) { return "." + std::string(tag) + "-"; }

bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

bool IsAsciiAlnum(char c) {
  return IsAsciiDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::string Joined(const std::string& parent, const std::string& name) {
  if (parent.empty()) return name;
  return parent.back() == '/' ? parent + name : parent + "/" + name;
}

}  // namespace

std::string OwnedFolderPattern(std::string_view tag) {
  return Head(tag) + std::to_string(getpid()) + "-" + std::string(kRandomPart, 'X');
}

std::optional<std::string> MakeOwnedFolder(const std::string& parent, std::string_view tag) {
  std::string pattern = Joined(parent, OwnedFolderPattern(tag));
  // Replaces the X's in place, so `pattern` is the real path afterwards.
  if (mkdtemp(pattern.data()) == nullptr) return std::nullopt;
  return pattern;
}

pid_t OwnedFolderOwner(std::string_view name, std::string_view tag) {
  const std::string head = Head(tag);
  // At least one digit, a dash and the random part must follow the head: for the tag "work" the
  // shortest name is ".work-7-abcdef", 14 characters.
  if (name.size() < head.size() + 2 + kRandomPart || name.substr(0, head.size()) != head) {
    return 0;
  }
  const std::size_t dash = name.size() - kRandomPart - 1;
  if (name[dash] != '-') return 0;
  long long pid = 0;
  for (char c : name.substr(head.size(), dash - head.size())) {
    // Checked before the multiplication: at most 100,000,000 goes on, giving at most
    // 1,000,000,009, which fits a 32-bit pid_t.
    if (!IsAsciiDigit(c) || pid > 100'000'000) return 0;
    pid = pid * 10 + (c - '0');
  }
  for (char c : name.substr(dash + 1)) {
    if (!IsAsciiAlnum(c)) return 0;
  }
  return static_cast<pid_t>(pid);
}

bool IsAbandonedOwnedFolder(const std::string& parent, const std::string& name,
                            std::string_view tag) {
  const pid_t owner = OwnedFolderOwner(name, tag);
  // Zero must not reach kill, where it means the caller's whole process group.
  if (owner <= 0 || owner == getpid()) return false;
  // ESRCH only: a process that exists but is not ours to signal still runs.
  if (kill(owner, 0) == 0 || errno != ESRCH) return false;
  struct stat st;
  return lstat(Joined(parent, name).c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         st.st_uid == geteuid();
}

void RemoveTree(const std::string& path) {
  // FTW_DEPTH visits the contents before their folder, so rmdir finds it empty; FTW_PHYS keeps the
  // walk from following links.
  nftw(
      path.c_str(),
      [](const char* entry, const struct stat*, int type, struct FTW*) {
        if (type == FTW_DP) {
          rmdir(entry);
        } else {
          unlink(entry);
        }
        // Zero keeps the walk going even when an entry could not be removed.
        return 0;
      },
      16, FTW_DEPTH | FTW_PHYS);
}

void RemoveAbandonedOwnedFolders(const std::string& parent, std::string_view tag) {
  for (const std::string& name : ListNames(parent)) {
    if (IsAbandonedOwnedFolder(parent, name, tag)) RemoveTree(Joined(parent, name));
  }
}

}  // namespace platform
