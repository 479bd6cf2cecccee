/*
 * Normalises and resolves paths, looks up the state of files, and reads and replaces them whole. A
 * replacement follows one path: the contents go into a hidden temporary file, entries that differ
 * from the name only in case are removed, and a rename puts the file in place, so that a reader of
 * the name finds the old or the new file but no half-written one. The variants that take a
 * FolderNames also keep its list in step with these changes. Large sets of lookups are shared
 * among threads, while the descriptors and maps they rely on are changed on the calling thread.
 */
#include "common/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/folder_names.h"
#include "common/text_util.h"
#include "common/workers.h"
#include "platform/folder_listing.h"
#include "platform/owned_folders.h"
#include "platform/posix_copy.h"

namespace kpplugin {
namespace {

// How many looks a thread more is worth.
constexpr std::size_t kLooksPerHelper = 64;

// Because of lstat a link counts as existing even when its target is missing.
bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// Reads errno when called, so it has to come before any call that may change it.
std::string ErrnoText(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

// Removes every entry of `dir` that equals `name` ignoring case but is spelled otherwise.
void RemoveOtherSpellings(const std::string& dir, const std::string& name) {
  // The exact spelling is spared here, because the rename that follows replaces it in one step.
  for (const std::string& entry : platform::ListNames(dir)) {
    if (entry != name && EqualsIgnoreCase(entry, name)) unlink(JoinPath(dir, entry).c_str());
  }
}

// The time is in nanoseconds: 5 s and 7 ns become 5000000007. The inode helps to tell a file that
// was replaced by a rename from its predecessor of the same size and time.
FileVersion VersionFrom(const struct stat& st) {
  FileVersion version;
  version.modified = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  version.size = static_cast<long long>(st.st_size);
  version.inode = static_cast<uint64_t>(st.st_ino);
  return version;
}

}  // namespace

// Works on the text alone: nothing has to exist, and a ".." drops the part before it even if that
// part is a link. With /work as working directory, "a/../b/" becomes "/work/b/", the closing slash
// kept, and an empty path becomes "/work".
std::string AbsolutePath(std::string_view path) {
  std::string joined;
  if (path.empty() || path.front() != '/') {
    std::vector<char> buf(4096);
    if (getcwd(buf.data(), buf.size()) != nullptr) joined = buf.data();
    joined += '/';
  }
  joined.append(path);
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= joined.size()) {
    std::size_t end = joined.find('/', start);
    if (end == std::string::npos) end = joined.size();
    std::string part = joined.substr(start, end - start);
    if (part == "..") {
      // At the root there is nothing to drop, so "/../x" becomes "/x".
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string out;
  for (const std::string& part : parts) out += "/" + part;
  if (out.empty()) out = "/";
  if (path.size() > 1 && path.back() == '/') out += '/';
  return out;
}

// A path that exists as given is returned unchanged. Otherwise it is rebuilt part by part: with
// /src/unit.pas on disk, "/Src/UNIT.pas" first finds "src" and then "unit.pas" in it. The choice
// made for a part is final; if a later part has no match there, the result is nothing.
std::optional<std::string> ResolveCaseBlind(std::string_view path) {
  std::string spelled(path);
  if (spelled.empty()) return std::nullopt;
  if (Exists(spelled)) return spelled;
  std::string resolved = spelled.front() == '/' ? "/" : "";
  std::size_t start = 0;
  while (start < spelled.size()) {
    std::size_t end = spelled.find('/', start);
    if (end == std::string::npos) end = spelled.size();
    std::string part = spelled.substr(start, end - start);
    start = end + 1;
    if (part.empty()) continue;
    std::string candidate = resolved + part;
    // The exact spelling wins, and the search through the folder is needed only for a part that is
    // missing as written.
    if (!Exists(candidate)) {
      std::string match;
      if (!platform::FindInFolderCaseBlind(resolved, part, &match)) return std::nullopt;
      candidate = resolved + match;
    }
    resolved = candidate;
    // Added only where the path had a slash, so the next part can simply be appended and a closing
    // slash survives.
    if (end < spelled.size()) resolved += '/';
  }
  return resolved;
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsSymbolicLink(const std::string& path) {
  // With a closing slash lstat would follow the link and describe the folder behind it, so the
  // slashes go first; "/" itself stays.
  std::string entry = path;
  while (entry.size() > 1 && entry.back() == '/') entry.pop_back();
  struct stat st;
  return lstat(entry.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

long long ModificationTime(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return -1;
  return static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

std::optional<FileVersion> VersionOf(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  return VersionFrom(st);
}

// A version the caller already has is taken as it is, without looking at the disk, even if the
// file has changed or gone since.
std::optional<FileVersion> VersionOf(const std::string& path, const FileVersion* known) {
  if (known != nullptr) return *known;
  return VersionOf(path);
}

// The change time is included because writing to a file moves it even when the modification time
// is set back afterwards.
std::optional<EntryIdentity> IdentityOf(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  return EntryIdentity{st.st_dev, st.st_ino, st.st_size,
                       st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec,
                       st.st_ctim.tv_sec * 1'000'000'000LL + st.st_ctim.tv_nsec};
}

// The result keeps the order of `names` and leaves out those that are missing or no regular files;
// links are followed. It is empty when the folder cannot be opened.
std::vector<std::pair<std::string, FileVersion>> RegularFileVersionsIn(
    const std::string& dir, const std::vector<std::string>& names) {
  std::vector<std::pair<std::string, FileVersion>> versions;
  // O_PATH is enough for fstatat and needs no read permission on the folder.
  const int fd = open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return versions;
  // A look in a large folder takes microseconds, and looks do not wait for
  // each other: many are shared out.
  std::vector<std::optional<FileVersion>> found(names.size());
  ForEachOnWorkers(names.size(), kLooksPerHelper, [&](std::size_t i) {
    struct stat st;
    // Each look writes only the slot of its own index, so the threads need no lock.
    if (fstatat(fd, names[i].c_str(), &st, 0) == 0 && S_ISREG(st.st_mode)) {
      found[i] = VersionFrom(st);
    }
  });
  close(fd);
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (found[i]) versions.emplace_back(names[i], *found[i]);
  }
  return versions;
}

RegularFileLookup::~RegularFileLookup() {
  for (const auto& [folder, fd] : folders_) {
    // Folders that could not be opened are in the map as -1.
    if (fd >= 0) close(fd);
  }
}

// An answer stored by LookAhead is given again without a new look, so a later change of the file
// goes unseen until LookAhead is called for that path again. Answers of LookUp are not stored.
bool RegularFileLookup::IsRegularFile(const std::string& path) {
  const auto found = ahead_.find(path);
  return found != ahead_.end() ? found->second : LookUp(path);
}

void RegularFileLookup::LookAhead(const std::vector<std::string>& paths) {
  // The folders are opened here, the looks shared out.
  std::vector<int> folders(paths.size(), -1);
  std::vector<const char*> names(paths.size(), nullptr);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const std::size_t slash = paths[i].rfind('/');
    // A path without a folder part, or directly below the root, keeps -1 and is left to LookUp.
    if (slash == std::string::npos || slash == 0) continue;
    folders[i] = FolderOf(paths[i], slash);
    // Points into the caller's string, which must stay unchanged until the looks are done.
    names[i] = paths[i].c_str() + slash + 1;
  }
  // Chars rather than bools: vector<bool> packs its elements into shared words, and threads that
  // write neighbouring ones would race.
  std::vector<char> regular(paths.size(), 0);
  ForEachOnWorkers(paths.size(), kLooksPerHelper, [&](std::size_t i) {
    struct stat st;
    if (folders[i] >= 0) {
      regular[i] = fstatat(folders[i], names[i], &st, 0) == 0 && S_ISREG(st.st_mode);
    }
  });
  for (std::size_t i = 0; i < paths.size(); ++i) {
    // Without an entry here, a path whose folder did not open gets the plain call later instead of
    // a stored "no".
    if (folders[i] >= 0) ahead_[paths[i]] = regular[i] != 0;
  }
}

bool RegularFileLookup::LookUp(const std::string& path) {
  // For "/a/b/c.pas" the slash is at 4, which gives the folder "/a/b" and the name "c.pas". A
  // slash at 0 would leave an empty folder name, hence the plain call.
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return kpplugin::IsRegularFile(path);
  const int folder = FolderOf(path, slash);
  // A folder that cannot be opened this way is left to the plain call, which tells why.
  if (folder < 0) return kpplugin::IsRegularFile(path);
  struct stat st;
  return fstatat(folder, path.c_str() + slash + 1, &st, 0) == 0 && S_ISREG(st.st_mode);
}

// Changes the map without a lock, so it must not be called from the shared looks. A folder is
// opened once, and a failure is remembered as -1. The descriptor stays open until the destructor
// and keeps meaning the folder opened first, even if another one takes over its path.
int RegularFileLookup::FolderOf(const std::string& path, std::size_t slash) {
  auto [folder, added] = folders_.try_emplace(path.substr(0, slash), -1);
  if (added) folder->second = open(folder->first.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  return folder->second;
}

std::vector<std::string> ListDirectory(const std::string& dir) {
  if (dir.empty()) return {};
  return platform::ListNames(dir);
}

std::optional<std::string> RealPath(const std::string& path) {
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return std::nullopt;
  std::string result(resolved);
  // With a null buffer realpath allocates the result, which the caller has to free.
  std::free(resolved);
  return result;
}

namespace {

// After a failed read `contents` holds what had arrived until then, so callers must go by the
// return value.
bool ReadAll(int fd, std::string* contents) {
  contents->clear();
  char buf[8192];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    contents->append(buf, static_cast<std::size_t>(n));
  }
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::string* contents) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ReadAll(fd, contents);
  close(fd);
  return ok;
}

SequentialFile::~SequentialFile() {
  if (fd_ >= 0) close(fd_);
}

bool SequentialFile::Open(const std::string& path) {
  // The object owns one descriptor at a time; a failed open leaves -1, and ReadMore then returns
  // false.
  if (fd_ >= 0) close(fd_);
  fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  return fd_ >= 0;
}

// Does one read and appends to what is there. With 10 bytes held, 100 asked for and 30 delivered,
// the string grows to 110 and is cut back to 40. The end of the file is no failure: it returns
// true and adds nothing, so callers must compare the size.
bool SequentialFile::ReadMore(std::size_t most, std::string* contents) {
  if (fd_ < 0) return false;
  const std::size_t had = contents->size();
  contents->resize(had + most);
  ssize_t n;
  do {
    n = read(fd_, contents->data() + had, most);
  } while (n < 0 && errno == EINTR);
  contents->resize(had + (n > 0 ? static_cast<std::size_t>(n) : 0));
  return n >= 0;
}

bool ReadWholeFile(const std::string& path, std::string* contents,
                   std::optional<FileVersion>* version) {
  version->reset();
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat before;
  const bool known = fstat(fd, &before) == 0;
  if (known) contents->reserve(static_cast<std::size_t>(before.st_size));
  const bool ok = ReadAll(fd, contents);
  struct stat after;
  // The version is given only if it was the same before and after the read. A file that changed
  // meanwhile still returns true with its bytes, but with no version to store them under.
  if (ok && known && fstat(fd, &after) == 0 && VersionFrom(before) == VersionFrom(after)) {
    *version = VersionFrom(after);
  }
  close(fd);
  return ok;
}

namespace {

// A new temporary file in `dir` for `name`, open; its path in `temp`. -1
// when it cannot be made.
int MakeTemporary(const std::string& dir, const std::string& name, std::string* temp) {
  *temp = JoinPath(dir, "." + name + ".XXXXXX");
  // Fills in the X's inside the string itself, so `temp` then holds the real path. The file is
  // created with mode 0600, which is why the writers set 0644.
  return mkostemp(temp->data(), O_CLOEXEC);
}

// Writes `contents` to a new temporary file in `dir` for `name`; its path in
// `temp`, and its version in `written` when that is given.
bool WriteTemporary(const std::string& dir, const std::string& name, std::string_view contents,
                    std::string* temp, std::string* error, FileVersion* written = nullptr) {
  const int fd = MakeTemporary(dir, name, temp);
  if (fd < 0) {
    *error = ErrnoText("cannot create a file in", dir);
    return false;
  }
  // Its blocks are placed at once: a rename over a file whose blocks are not
  // placed yet has ext4 write them out first (auto_da_alloc), which takes
  // far longer. A file system that cannot place them ahead places them as
  // they are written.
  if (!contents.empty()) fallocate(fd, 0, 0, static_cast<off_t>(contents.size()));
  bool ok = platform::WriteAll(fd, contents) && fchmod(fd, 0644) == 0;
  // A rename keeps what tells the version.
  struct stat st;
  if (ok && written != nullptr) {
    ok = fstat(fd, &st) == 0;
    if (ok) *written = VersionFrom(st);
  }
  if (!ok) *error = ErrnoText("cannot write", *temp);
  // The close comes first in the condition, so it also happens after an error; a failure it
  // reports counts as a failed write.
  if (close(fd) != 0 && ok) {
    *error = ErrnoText("cannot write", *temp);
    ok = false;
  }
  // After a failure nothing is left, so callers have a temporary file to remove only when this
  // succeeded.
  if (!ok) unlink(temp->c_str());
  return ok;
}

// On failure the source file stays where it is, and removing it is up to the caller.
bool RenameInto(const std::string& source, const std::string& dir, const std::string& name,
                std::string* error) {
  std::string target = JoinPath(dir, name);
  if (rename(source.c_str(), target.c_str()) != 0) {
    *error = ErrnoText("cannot create", target);
    return false;
  }
  return true;
}

}  // namespace

// Leaves the FolderNames alone and gives no error text, which lets PlaceCopies run it on several
// threads and fall back to CopyFileReplacing for a copy that failed.
bool CopyToTemporary(const std::string& source, const std::string& dir, const std::string& name,
                     std::string* temp) {
  const int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  const int out = MakeTemporary(dir, name, temp);
  if (out < 0) {
    close(in);
    return false;
  }
  bool ok = platform::CopyAll(in, out, [] { return false; });
  // Here and below the call stands before `ok`, so the mode is set and the file closed whatever
  // went before.
  ok = fchmod(out, 0644) == 0 && ok;
  ok = close(out) == 0 && ok;
  close(in);
  if (!ok) unlink(temp->c_str());
  return ok;
}

bool WriteFileReplacing(const std::string& dir, const std::string& name, std::string_view contents,
                        std::string* error) {
  std::string temp;
  // Written before any other spelling is removed, so a full disk leaves the folder's earlier files
  // as they were.
  if (!WriteTemporary(dir, name, contents, &temp, error)) return false;
  RemoveOtherSpellings(dir, name);
  const bool ok = RenameInto(temp, dir, name, error);
  if (!ok) unlink(temp.c_str());
  return ok;
}

bool WriteFileReplacing(FolderNames& folder, const std::string& name, std::string_view contents,
                        std::string* error) {
  return WriteFileReplacing(folder, name, contents, error, nullptr);
}

// A `temp_dir` has to be on the same file system as the folder, since a rename cannot cross from
// one to another. `written` is filled before the rename and means nothing when the call returns
// false.
bool WriteFileReplacing(FolderNames& folder, const std::string& name, std::string_view contents,
                        std::string* error, FileVersion* written, const std::string& temp_dir) {
  std::string temp;
  if (!WriteTemporary(temp_dir.empty() ? folder.dir() : temp_dir, name, contents, &temp, error,
                      written)) {
    return false;
  }
  const bool ok = MoveFileReplacing(temp, folder, name, error);
  if (!ok) unlink(temp.c_str());
  return ok;
}

bool CopyFileReplacing(const std::string& source, FolderNames& folder, const std::string& name,
                       std::string* error) {
  std::string temp;
  if (CopyToTemporary(source, folder.dir(), name, &temp)) {
    const bool ok = MoveFileReplacing(temp, folder, name, error);
    if (!ok) unlink(temp.c_str());
    // A failed move is final; only a failed copy goes on to the second way.
    return ok;
  }
  // The second way goes through memory, and its read and write supply the error text that the
  // first one lacks.
  std::string contents;
  if (!ReadWholeFile(source, &contents)) {
    *error = ErrnoText("cannot read", source);
    return false;
  }
  return WriteFileReplacing(folder, name, contents, error);
}

namespace {

// Removes the entries of `folder` that equal `name` ignoring case but are
// spelled otherwise; one that cannot be removed stays in the names.
void RemoveOtherSpellings(FolderNames& folder, const std::string& name) {
  for (const std::string& other : folder.Spellings(name)) {
    if (other == name) continue;
    // An entry that is already gone counts as removed, so a stale name leaves the list as well.
    if (unlink(JoinPath(folder.dir(), other).c_str()) == 0 || errno == ENOENT) {
      folder.Remove(other);
    }
  }
}

}  // namespace

// The names change only after the rename has succeeded, apart from the other spellings, which are
// gone by then even if it fails. On failure the source is left to the caller.
bool MoveFileReplacing(const std::string& source, FolderNames& folder, const std::string& name,
                       std::string* error) {
  RemoveOtherSpellings(folder, name);
  if (!RenameInto(source, folder.dir(), name, error)) return false;
  // A source from this same folder has lost its old name through the rename, so that name must
  // leave the list too.
  if (DirName(source) == JoinPath(folder.dir(), "")) folder.Remove(BaseName(source));
  folder.Add(name);
  return true;
}

void RemoveAbandonedTempDirectories(FolderNames& folder, const std::string& tag) {
  const std::string head = "." + tag + "-";
  std::vector<std::string> candidates;
  folder.ForEachName([&](const std::string& name) {
    // The names are only collected here, because removing them during the walk would change the
    // list being walked. For the tag "kp" the names wanted begin with ".kp-".
    if (name.compare(0, head.size(), head) == 0) candidates.push_back(name);
  });
  std::sort(candidates.begin(), candidates.end());
  for (const std::string& name : candidates) {
    // The beginning of the name is not enough: a folder that is not judged abandoned stays on disk
    // and in the list.
    if (!platform::IsAbandonedOwnedFolder(folder.dir(), name, tag)) continue;
    platform::RemoveTree(JoinPath(folder.dir(), name));
    folder.Remove(name);
  }
}

std::optional<std::string> MakeOwnedTempDirectory(const std::string& parent, const std::string& tag,
                                                  std::string* error) {
  std::optional<std::string> made = platform::MakeOwnedFolder(parent, tag);
  if (!made) *error = ErrnoText("cannot create a work directory in", parent);
  return made;
}

void RemoveTree(const std::string& path) { platform::RemoveTree(path); }

}  // namespace kpplugin
