/*
 * Keeps a tree of nodes in memory and runs file operations on it, with each path looked up from
 * the root. Find turns a path into a Location, and the interface methods check that Location,
 * change the tree and pass the outcome through Record or Fail, which fill the operation log and
 * the last error. File data reaches a node through Store, which also gives it a new stamp. The
 * arranging calls take another way: MakeParents takes names exactly as spelled, and nothing they
 * do is logged or charged to the disk limit. Current directory, disk limit and refusals are shared
 * state, so they affect the calls made after they are set.
 */
#include "support/memory_file_system.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/ascii_case.h"
#include "platform/error_output.h"
#include "platform/path_match.h"
#include "platform/paths.h"
#include "platform/search_order.h"

namespace test_support {

using platform::DirEntry;
using platform::EqualIgnoringAsciiCase;
using platform::FoldAbsolutePath;
using platform::IsHiddenName;
using platform::JoinPath;
using platform::kDirectory;
using platform::kHidden;
using platform::kReadOnly;
using platform::LexicalFullPath;
using platform::MaskAdmits;
using platform::OrderSearchResult;
using platform::SplitComponents;
using platform::SplitSearchPattern;
using platform::WildcardMatch;

// One entry of the tree. Each directory owns its children, so erasing an entry frees everything
// below it, and a plain Node pointer is good only until its entry is erased or replaced.
struct MemoryFileSystem::Node {
  enum class Kind { kFile, kDir, kLink, kSpecial };
  // A fresh Node is an empty directory. The root, MakeDir, MakeParents and AddDir rely on this
  // default.
  Kind kind = Node::Kind::kDir;
  std::string contents;     // kFile
  std::string link_target;  // kLink
  bool read_only = false;
  // Set by Store and 0 until then. Renaming moves the whole node, so the stamp goes with it.
  uint64_t stamp = 0;
  // The key order decides which of several case variants a case-blind lookup finds, so the
  // container must stay sorted by bytes.
  std::map<std::string, std::unique_ptr<Node>> children;  // kDir, byte order
};

// Where a path leads. `parent` is the directory that holds (or would hold)
// the entry named `name`; it is null when the path cannot lead anywhere.
// `spelled` is the full path with the names as stored, links kept; `real` is
// the full path of the entry itself after following links.
struct MemoryFileSystem::Location {
  // Also null for the root, which has a node but nothing that holds it.
  Node* parent = nullptr;
  // Null with a parent set means that the entry does not exist but could be created there.
  Node* node = nullptr;
  // The stored spelling when the entry exists, the spelling asked for when it does not. After a
  // followed link it is the name of the link's target.
  std::string name;
  std::string spelled;
  std::string real;
};

namespace {

// Bounds the recursion in Find, so links that lead to each other end as a path that leads nowhere.
constexpr int kMaxLinkDepth = 40;

// What the real file system tells when something other than a regular file
// is to be used as one, and it is no directory.
constexpr char kNotRegularFile[] = "Not a regular file";

}  // namespace

MemoryFileSystem::MemoryFileSystem() : root_(std::make_unique<Node>()) {}
// Defined here because destroying root_ needs the complete Node, which the header only declares.
MemoryFileSystem::~MemoryFileSystem() = default;

// Walks the tree one component at a time and keeps two paths: `spelled` goes on through link
// names, while `real` jumps to a link's target. With "/link" leading to "/real/dir", the path
// "/link/file" ends with spelled "/link/file" and real "/real/dir/file". A missing last component
// still gives a parent, so callers can create it; a missing or unusable one earlier gives an empty
// Location.
MemoryFileSystem::Location MemoryFileSystem::Find(const std::string& path, bool follow_last,
                                                  int depth) {
  Location location;
  const std::string full = LexicalFullPath(current_directory_, path);
  if (full.empty() || depth > kMaxLinkDepth) return location;
  const std::vector<std::string> components = SplitComponents(full);
  Node* dir = root_.get();
  std::string spelled;
  std::string real;
  if (components.empty()) {
    location.node = root_.get();
    location.spelled.assign(1, '/');  // not = "/": that trips a false -Wrestrict in GCC 12
    location.real = location.spelled;
    return location;
  }
  for (size_t i = 0; i < components.size(); ++i) {
    const bool last = i + 1 == components.size();
    const std::string& component = components[i];
    // Something that is not a directory stands in the middle of the path, as in "/d/file/x", so
    // nothing can lie below it.
    if (dir == nullptr || dir->kind != Node::Kind::kDir) return Location();
    // Exact spelling first; otherwise the first case-blind match in byte
    // order, which is the map's order.
    auto it = dir->children.find(component);
    if (it == dir->children.end()) {
      for (it = dir->children.begin(); it != dir->children.end(); ++it) {
        if (EqualIgnoringAsciiCase(it->first, component)) break;
      }
    }
    if (it == dir->children.end()) {
      if (!last) return Location();
      // Only the last name is missing. The parent goes back with a null node, and the name keeps
      // the caller's spelling for a new entry.
      location.parent = dir;
      location.name = component;
      location.spelled = JoinPath(spelled.empty() ? "/" : spelled, component);
      location.real = JoinPath(real.empty() ? "/" : real, component);
      return location;
    }
    spelled = JoinPath(spelled.empty() ? "/" : spelled, it->first);
    real = JoinPath(real.empty() ? "/" : real, it->first);
    Node* child = it->second.get();
    Node* parent = dir;
    std::string name = it->first;
    // Links inside the path are followed whatever the caller wants; `follow_last` decides only
    // about the final name. Deleting and renaming pass false so that they act on the link itself.
    if (child->kind == Node::Kind::kLink && (!last || follow_last)) {
      // A relative target counts from the directory the link really lies in, not from the one the
      // caller spelled, hence `real` and not `spelled`.
      Location target = Find(LexicalFullPath(platform::DirName(real), child->link_target),
                             /*follow_last=*/true, depth + 1);
      if (target.node == nullptr) return Location();  // a dangling link leads nowhere
      child = target.node;
      // Parent and name must change together with the node, so that they still describe the entry
      // that was reached.
      parent = target.parent;
      name = target.name;
      real = target.real;
    }
    if (last) {
      location.parent = parent;
      location.node = child;
      location.name = name;
      location.spelled = spelled;
      location.real = real;
      return location;
    }
    dir = child;
  }
  return location;
}

// Describes a link under its own name but with the attributes of what it leads to. A dangling link
// keeps its own node and so is neither a directory, read-only nor special. Only node, name and
// real of the Location are used; `entry` is untouched when there is no node.
bool MemoryFileSystem::EntryOf(const Location& location, DirEntry* entry) {
  if (location.node == nullptr) return false;
  const Node* node = location.node;
  entry->name = location.name;
  entry->symlink = node->kind == Node::Kind::kLink;
  if (entry->symlink) {
    const Location target = Find(location.real, /*follow_last=*/true);
    if (target.node != nullptr) node = target.node;
  }
  unsigned attributes = 0;
  if (node->kind == Node::Kind::kDir) attributes |= kDirectory;
  if (node->kind == Node::Kind::kFile && node->read_only) attributes |= kReadOnly;
  // Hidden depends on the name alone, so a link is judged by its own name and not by its target's.
  if (IsHiddenName(entry->name)) attributes |= kHidden;
  entry->attributes = attributes;
  entry->special = node->kind == Node::Kind::kSpecial;
  return true;
}

// Compares both paths of the Location, so an entry refused as "/real/dir/file" is also refused
// when it is reached as "/link/file". The other way round does not hold: a refusal given through
// the link matches only paths spelled through it.
bool MemoryFileSystem::Refused(const std::vector<std::string>& list,
                               const Location& location) const {
  for (const std::string& path : list) {
    if (EqualIgnoringAsciiCase(path, location.spelled) ||
        EqualIgnoringAsciiCase(path, location.real)) {
      return true;
    }
  }
  return false;
}

// Returns `ok` so that callers can log and return in one statement. A success leaves the last
// error as it was.
bool MemoryFileSystem::Record(const std::string& operation, bool ok) {
  operations_.push_back(ok ? operation : operation + " failed");
  return ok;
}

bool MemoryFileSystem::Fail(const std::string& operation, int error_number) {
  Fail(error_number);
  return Record(operation, false);
}

bool MemoryFileSystem::FailNotAFile(const std::string& operation, const Node* node) {
  if (node->kind == Node::Kind::kDir) {
    Fail(EISDIR);
  } else {
    last_error_ = kNotRegularFile;
  }
  return operation.empty() ? false : Record(operation, false);
}

bool MemoryFileSystem::Fail(int error_number) {
  last_error_ = platform::SystemReason(error_number);
  return false;
}

// Takes the contents by value, so a file's own contents can be passed in. The counter is raised
// before use: the first stamp is 1, which leaves 0 to mean no file, and no two stores share a
// stamp.
void MemoryFileSystem::Store(Node* file, std::string contents) {
  file->contents = std::move(contents);
  file->stamp = ++last_stamp_;
}

// Callers come here only when the Location has no node, since an entry of that name would be
// replaced. The caller must Store into the result, because the stamp is still 0. The pointer stays
// good as the map grows, as the node itself does not move.
MemoryFileSystem::Node* MemoryFileSystem::NewFile(const Location& location) {
  auto created = std::make_unique<Node>();
  created->kind = Node::Kind::kFile;
  Node* file = created.get();
  location.parent->children[location.name] = std::move(created);
  return file;
}

// Follows links, so data goes to the file at their end; a dangling link fails with ENOENT and
// creates nothing. Refused renames are not looked at, because this writes in place.
bool MemoryFileSystem::WriteOrAppend(const std::string& name, const std::string& path,
                                     const std::string& contents, bool append) {
  const Location location = Find(path, /*follow_last=*/true);
  const std::string operation = name + " " + location.spelled;
  if (location.parent == nullptr) return Fail(operation, ENOENT);
  Node* file = location.node;
  if (file != nullptr && file->kind != Node::Kind::kFile) {
    return FailNotAFile(operation, file);
  }
  if (file != nullptr && file->read_only) return Fail(operation, EACCES);
  // Made before the disk limit is applied, so a write to a full disk still leaves an empty file
  // behind.
  if (file == nullptr) file = NewFile(location);
  size_t stored = contents.size();
  // With 4 bytes left, an append of 6 stores the first 4, brings the rest to 0 and fails with
  // ENOSPC.
  if (disk_left_ && stored > *disk_left_) stored = static_cast<size_t>(*disk_left_);
  // Only stored bytes are charged, and nothing is given back when old contents are overwritten or
  // a file is deleted.
  if (disk_left_) *disk_left_ -= stored;
  const std::string kept = contents.substr(0, stored);
  Store(file, append ? file->contents + kept : kept);
  if (stored != contents.size()) return Fail(operation, ENOSPC);
  return Record(operation, true);
}

// A missing directory or an empty name pattern gives an empty list, and the last error is not set.
std::vector<DirEntry> MemoryFileSystem::Search(const std::string& pattern, unsigned mask) {
  std::vector<DirEntry> entries;
  std::string dir;
  std::string name_pattern;
  SplitSearchPattern(pattern, &dir, &name_pattern);
  if (name_pattern.empty()) return entries;
  // A pattern without a directory part searches the current directory.
  const Location location = Find(dir.empty() ? "." : dir, /*follow_last=*/true);
  if (location.node == nullptr || location.node->kind != Node::Kind::kDir) return entries;
  // The dot entries are not in the tree, so they are made up here, before the ordering step that
  // places them among the others.
  if ((mask & kDirectory) != 0) {
    for (const char* dot : {".", ".."}) {
      if (WildcardMatch(name_pattern, dot)) entries.push_back(DirEntry{dot, kDirectory, false});
    }
  }
  for (const auto& [name, child] : location.node->children) {
    if (!WildcardMatch(name_pattern, name)) continue;
    // Filled by hand because the child is already at hand. The parent stays null, which EntryOf
    // does not need; it does need `real` to follow a link.
    Location child_location;
    child_location.node = child.get();
    child_location.name = name;
    child_location.spelled = child_location.real = JoinPath(location.real, name);
    DirEntry entry;
    EntryOf(child_location, &entry);
    if (MaskAdmits(entry.attributes, mask)) entries.push_back(std::move(entry));
  }
  OrderSearchResult(&entries);
  return entries;
}

bool MemoryFileSystem::Exists(const std::string& path) {
  return Find(path, /*follow_last=*/false).node != nullptr;
}

bool MemoryFileSystem::Stat(const std::string& path, DirEntry* entry) {
  return EntryOf(Find(path, /*follow_last=*/false), entry);
}

// Any entry of that name, in any case and of any kind, gives EEXIST, a dangling link included.
bool MemoryFileSystem::MakeDir(const std::string& path) {
  const Location location = Find(path, /*follow_last=*/false);
  const std::string operation = "MakeDir " + location.spelled;
  if (location.parent == nullptr) return Fail(operation, ENOENT);
  if (location.node != nullptr) return Fail(operation, EEXIST);
  location.parent->children[location.name] = std::make_unique<Node>();
  return Record(operation, true);
}

// The checks see a link's target but the erase removes the link. A link to a directory therefore
// fails with EISDIR and one to a read-only file with EACCES, while a dangling link can be deleted.
bool MemoryFileSystem::DeleteFile(const std::string& path) {
  const Location location = Find(path, /*follow_last=*/false);
  const std::string operation = "DeleteFile " + location.spelled;
  DirEntry entry;
  if (!EntryOf(location, &entry)) return Fail(operation, ENOENT);
  if (entry.is_directory()) return Fail(operation, EISDIR);
  if ((entry.attributes & kReadOnly) != 0 || Refused(refused_deletes_, location)) {
    return Fail(operation, EACCES);
  }
  location.parent->children.erase(location.name);
  return Record(operation, true);
}

// Moves the node itself, so contents, stamp and read-only flag go along. A read-only source may be
// renamed; only a read-only target stops it.
bool MemoryFileSystem::Rename(const std::string& from, const std::string& to) {
  const Location source = Find(from, /*follow_last=*/false);
  const Location target = Find(to, /*follow_last=*/false);
  const std::string operation = "Rename " + source.spelled + " -> " + target.spelled;
  if (source.node == nullptr || target.parent == nullptr) return Fail(operation, ENOENT);
  if (Refused(refused_renames_, source) || Refused(refused_renames_, target)) {
    return Fail(operation, EACCES);
  }
  // An existing target keeps its stored spelling: renaming onto "/d/TARGET" where "/d/target"
  // exists gives "/d/target".
  std::string new_name = target.name;
  if (target.node == source.node) {
    // Found case-blind as the source itself: only the spelling changes.
    new_name = platform::BaseName(LexicalFullPath(current_directory_, to));
    if (new_name.empty() || new_name == source.name) return Record(operation, true);
  } else if (target.node != nullptr) {
    DirEntry existing;
    EntryOf(target, &existing);
    if (existing.is_directory()) return Fail(operation, EISDIR);
    if ((existing.attributes & kReadOnly) != 0) return Fail(operation, EACCES);
  }
  // The added slash keeps the test to whole names: "/d" may not move to "/d/x" but may move to
  // "/data".
  if (source.node->kind == Node::Kind::kDir &&
      (target.spelled == source.spelled || target.spelled.rfind(source.spelled + "/", 0) == 0)) {
    return Fail(operation, EINVAL);  // a directory cannot move below itself
  }
  // Ownership is taken out before anything is erased, since erasing first would destroy the node.
  // This leaves a null child in the map, which the next line must remove.
  std::unique_ptr<Node> moving = std::move(source.parent->children[source.name]);
  source.parent->children.erase(source.name);
  target.parent->children.erase(target.name);
  target.parent->children[new_name] = std::move(moving);
  return Record(operation, true);
}

// Follows links on both sides. All checks, the disk limit among them, come before the first
// change, so a failed copy creates no target.
bool MemoryFileSystem::CopyFile(const std::string& from, const std::string& to) {
  const Location source = Find(from, /*follow_last=*/true);
  const Location target = Find(to, /*follow_last=*/true);
  const std::string operation = "CopyFile " + source.spelled + " -> " + target.spelled;
  if (source.node == nullptr || target.parent == nullptr) return Fail(operation, ENOENT);
  if (source.node->kind != Node::Kind::kFile) {
    return FailNotAFile(operation, source.node);
  }
  // Only the target is checked against the refused renames; copying from a refused name is
  // allowed.
  if (Refused(refused_renames_, target)) return Fail(operation, EACCES);
  if (target.node != nullptr && target.node->kind != Node::Kind::kFile) {
    return FailNotAFile(operation, target.node);
  }
  if (target.node != nullptr && target.node->read_only) return Fail(operation, EACCES);
  // A target that is overwritten does not count in its favour: the full size of the source must
  // fit.
  if (disk_left_ && source.node->contents.size() > *disk_left_) return Fail(operation, ENOSPC);
  if (disk_left_) *disk_left_ -= source.node->contents.size();
  Node* file = target.node;
  if (file == nullptr) {
    file = NewFile(target);
    // Only a new file takes over the read-only flag; an existing target has already been found
    // writable and stays so.
    file->read_only = source.node->read_only;
  }
  Store(file, source.node->contents);
  return Record(operation, true);
}

// Failures set the last error but are not logged, as reading changes nothing. `for_writing` only
// adds the read-only check, and `contents` is untouched on failure.
bool MemoryFileSystem::ReadFile(const std::string& path, bool for_writing, std::string* contents) {
  const Location location = Find(path, /*follow_last=*/true);
  if (location.node == nullptr) return Fail(ENOENT);
  if (location.node->kind != Node::Kind::kFile) return FailNotAFile("", location.node);
  if (for_writing && location.node->read_only) return Fail(EACCES);
  *contents = location.node->contents;
  return true;
}

bool MemoryFileSystem::WriteFile(const std::string& path, const std::string& contents) {
  return WriteOrAppend("WriteFile", path, contents, /*append=*/false);
}

bool MemoryFileSystem::AppendFile(const std::string& path, const std::string& contents) {
  return WriteOrAppend("AppendFile", path, contents, /*append=*/true);
}

// Unlike WriteFile it stores everything or nothing and obeys refused renames. Links are followed,
// so the link stays and its target gets the new data.
bool MemoryFileSystem::ReplaceFile(const std::string& path, const std::string& contents) {
  const Location location = Find(path, /*follow_last=*/true);
  const std::string operation = "ReplaceFile " + location.spelled;
  if (location.parent == nullptr) return Fail(operation, ENOENT);
  if (Refused(refused_renames_, location)) return Fail(operation, EACCES);
  if (location.node != nullptr && location.node->kind != Node::Kind::kFile) {
    return FailNotAFile(operation, location.node);
  }
  if (location.node != nullptr && location.node->read_only) return Fail(operation, EACCES);
  if (disk_left_ && contents.size() > *disk_left_) return Fail(operation, ENOSPC);
  if (disk_left_) *disk_left_ -= contents.size();
  Node* file = location.node != nullptr ? location.node : NewFile(location);
  Store(file, contents);
  return Record(operation, true);
}

std::string MemoryFileSystem::FullPath(const std::string& path) {
  return LexicalFullPath(current_directory_, path);
}

// Does not use Find for the result, because it must also answer for paths that do not exist: from
// the first missing name on, the rest is kept as the caller spelled it. Links keep their own
// names.
std::string MemoryFileSystem::Resolve(const std::string& path) {
  const std::string full = LexicalFullPath(current_directory_, path);
  if (full.empty()) return path;
  std::string resolved = "/";
  Node* dir = root_.get();
  for (const std::string& component : SplitComponents(full)) {
    std::string name = component;
    if (dir != nullptr && dir->kind == Node::Kind::kDir) {
      auto it = dir->children.find(component);
      if (it == dir->children.end()) {
        for (it = dir->children.begin(); it != dir->children.end(); ++it) {
          if (EqualIgnoringAsciiCase(it->first, component)) break;
        }
      }
      if (it != dir->children.end()) {
        name = it->first;
        dir = it->second.get();
        // The walk goes on inside the link's target while `resolved` keeps the link's name. A
        // dangling link gives null, and later names are then taken as they come.
        if (dir->kind == Node::Kind::kLink) dir = Find(JoinPath(resolved, name), true).node;
      } else {
        dir = nullptr;
      }
    } else {
      dir = nullptr;
    }
    resolved = JoinPath(resolved, name);
  }
  // A trailing slash in the full path is kept; the second test stops the root from becoming "//".
  if (full.back() == '/' && resolved.back() != '/') resolved += '/';
  return resolved;
}

// Looks names up exactly and not through Find, so that "/A" can be made beside "/a". Returns null
// when the path has no components, as for the root; otherwise `name` gets the last one, which is
// not created.
MemoryFileSystem::Node* MemoryFileSystem::MakeParents(const std::string& full_path,
                                                      std::string* name) {
  std::vector<std::string> components = SplitComponents(full_path);
  if (components.empty()) return nullptr;
  *name = components.back();
  components.pop_back();
  Node* dir = root_.get();
  std::string so_far = "/";
  for (const std::string& component : components) {
    so_far = JoinPath(so_far, component);
    // Inserts a null child when the name is new, which must be filled before the loop goes on.
    std::unique_ptr<Node>& child = dir->children[component];
    if (child && child->kind == Node::Kind::kLink) {
      Node* target = Find(so_far, /*follow_last=*/true).node;
      if (target != nullptr && target->kind == Node::Kind::kDir) {
        dir = target;
        continue;
      }
    }
    // A file in the way, or a link that does not lead to a directory, is replaced by an empty
    // directory.
    if (!child || child->kind != Node::Kind::kDir) child = std::make_unique<Node>();
    dir = child.get();
  }
  return dir;
}

// Goes through Store so that the file has a stamp from the start.
void MemoryFileSystem::AddFile(const std::string& path, const std::string& contents,
                               bool read_only) {
  std::string name;
  Node* dir = MakeParents(LexicalFullPath(current_directory_, path), &name);
  if (dir == nullptr) return;
  auto file = std::make_unique<Node>();
  file->kind = Node::Kind::kFile;
  file->read_only = read_only;
  Store(file.get(), contents);
  dir->children[name] = std::move(file);
}

void MemoryFileSystem::AddDir(const std::string& path) {
  std::string name;
  Node* dir = MakeParents(LexicalFullPath(current_directory_, path), &name);
  if (dir == nullptr) return;
  std::unique_ptr<Node>& child = dir->children[name];
  // A directory that is already there keeps its children; anything else of that name is replaced.
  if (!child || child->kind != Node::Kind::kDir) child = std::make_unique<Node>();
}

void MemoryFileSystem::AddSymlink(const std::string& path, const std::string& target) {
  std::string name;
  Node* dir = MakeParents(LexicalFullPath(current_directory_, path), &name);
  if (dir == nullptr) return;
  auto link = std::make_unique<Node>();
  link->kind = Node::Kind::kLink;
  // Kept as given and looked up only when followed, so a link can be made before its target
  // exists.
  link->link_target = target;
  dir->children[name] = std::move(link);
}

void MemoryFileSystem::AddSpecialFile(const std::string& path) {
  std::string name;
  Node* dir = MakeParents(LexicalFullPath(current_directory_, path), &name);
  if (dir == nullptr) return;
  auto special = std::make_unique<Node>();
  special->kind = Node::Kind::kSpecial;
  dir->children[name] = std::move(special);
}

// Follows links and refuses directories. The stamp does not change, as no data is written.
bool MemoryFileSystem::SetReadOnly(const std::string& path, bool read_only) {
  const Location location = Find(path, /*follow_last=*/true);
  if (location.node == nullptr || location.node->kind != Node::Kind::kFile) return false;
  location.node->read_only = read_only;
  return true;
}

void MemoryFileSystem::SetCurrentDirectory(const std::string& path) {
  const std::string folded = FoldAbsolutePath(path);
  // A path that cannot be folded leaves the current directory as it was.
  if (!folded.empty()) current_directory_ = folded;
}

bool MemoryFileSystem::IsFile(const std::string& path) {
  const Location location = Find(path, /*follow_last=*/true);
  return location.node != nullptr && location.node->kind == Node::Kind::kFile;
}

bool MemoryFileSystem::IsDir(const std::string& path) {
  const Location location = Find(path, /*follow_last=*/true);
  return location.node != nullptr && location.node->kind == Node::Kind::kDir;
}

std::string MemoryFileSystem::RealPath(const std::string& path) {
  const Location location = Find(path, /*follow_last=*/true);
  return location.node != nullptr ? location.real : std::string();
}

// An empty file gives the same answer as a missing one; IsFile tells them apart.
std::string MemoryFileSystem::Contents(const std::string& path) {
  const Location location = Find(path, /*follow_last=*/true);
  if (location.node == nullptr || location.node->kind != Node::Kind::kFile) return std::string();
  return location.node->contents;
}

uint64_t MemoryFileSystem::ModificationStamp(const std::string& path) {
  const Location location = Find(path, /*follow_last=*/true);
  if (location.node == nullptr || location.node->kind != Node::Kind::kFile) return 0;
  return location.node->stamp;
}

// Walks with an explicit stack. Links are listed but not entered, so a loop of links cannot keep
// it running.
std::vector<std::string> MemoryFileSystem::AllPaths() const {
  std::vector<std::string> paths;
  // The empty prefix makes the first names "/name"; the root itself is not listed.
  std::vector<std::pair<std::string, const Node*>> pending = {{"", root_.get()}};
  while (!pending.empty()) {
    // Must be a copy, since the element is removed on the next line.
    auto [prefix, dir] = pending.back();
    pending.pop_back();
    for (const auto& [name, child] : dir->children) {
      const std::string path = prefix + "/" + name;
      if (child->kind == Node::Kind::kDir) {
        paths.push_back(path + "/");
        pending.emplace_back(path, child.get());
      } else {
        paths.push_back(path);
      }
    }
  }
  // The stack visits directories in another order than their paths sort in.
  std::sort(paths.begin(), paths.end());
  return paths;
}

// Sets what is left from now on, whatever was used before. Zero is a full disk, while no value
// means no limit.
void MemoryFileSystem::SetDiskLimit(uint64_t bytes) { disk_left_ = bytes; }
void MemoryFileSystem::ClearDiskLimit() { disk_left_.reset(); }

void MemoryFileSystem::RefuseDelete(const std::string& path) {
  // Resolved now, so a later change of the current directory does not change which entry is meant.
  refused_deletes_.push_back(Resolve(path));
}

void MemoryFileSystem::RefuseRename(const std::string& path) {
  refused_renames_.push_back(Resolve(path));
}

}  // namespace test_support
