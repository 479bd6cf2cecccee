/*
 * Keeps one folder's listing in memory, grouped by lower-case name, so a case-blind lookup is one
 * hash lookup and a scan of the few spellings found. The constructor reads the folder; after that
 * Add and Remove change only this record, so callers must pair them with the real change on disk.
 * Each group stays in byte order and is dropped when its last entry goes, which the lookups and
 * Add rely on.
 */
#include "common/folder_names.h"

#include <dirent.h>

#include <algorithm>
#include <utility>

#include "common/files.h"
#include "common/text_util.h"

namespace kpplugin {
namespace {

std::string Lower(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) c = AsciiLower(c);
  return lower;
}

}  // namespace

FolderNames::FolderNames(std::string dir) : dir_(std::move(dir)) {
  // An empty path means the current directory. On failure the object stays empty, just like one
  // for an empty folder.
  DIR* d = opendir(dir_.empty() ? "." : dir_.c_str());
  if (d == nullptr) return;
  while (dirent* e = readdir(d)) {
    // This view points into the buffer of readdir, which the next call may overwrite, so the name
    // is copied when it is stored.
    std::string_view entry(e->d_name);
    if (entry == "." || entry == "..") continue;
    // A link, or an entry of a file system that does not tell, is asked about when it matters.
    Kind kind = Kind::kAsk;
    if (e->d_type == DT_REG) {
      kind = Kind::kRegular;
    } else if (e->d_type != DT_LNK && e->d_type != DT_UNKNOWN) {
      kind = Kind::kOther;
    }
    entries_[Lower(entry)].push_back({std::string(entry), kind});
    ++count_;
  }
  closedir(d);
  // readdir promises no order, but Resolve takes the first spelling and Add searches by bisection,
  // so both need sorted groups.
  for (auto& [lower, spellings] : entries_) {
    if (spellings.size() > 1) {
      std::sort(spellings.begin(), spellings.end(),
                [](const Entry& a, const Entry& b) { return a.name < b.name; });
    }
  }
}

const FolderNames::Spelled* FolderNames::Range(std::string_view name) const {
  const auto found = entries_.find(Lower(name));
  return found == entries_.end() ? nullptr : &found->second;
}

const FolderNames::Entry* FolderNames::Exact(std::string_view name) const {
  const Spelled* spellings = Range(name);
  if (spellings == nullptr) return nullptr;
  for (const Entry& entry : *spellings) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

std::vector<std::string> FolderNames::Names() const {
  std::vector<std::string> names;
  names.reserve(count_);
  ForEachName([&names](const std::string& name) { names.push_back(name); });
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> FolderNames::Spellings(std::string_view name) const {
  std::vector<std::string> spellings;
  if (const Spelled* found = Range(name)) {
    for (const Entry& entry : *found) spellings.push_back(entry.name);
  }
  return spellings;
}

std::optional<std::string> FolderNames::Resolve(std::string_view name) const {
  const Spelled* spellings = Range(name);
  if (spellings == nullptr) return std::nullopt;
  for (const Entry& entry : *spellings) {
    if (entry.name == name) return std::string(name);
  }
  // With "RTL" and "rtl" listed, "Rtl" gives "RTL". A group that is found has at least one entry,
  // so front() exists.
  return spellings->front().name;
}

bool FolderNames::Has(std::string_view name) const { return Exact(name) != nullptr; }

bool FolderNames::MayBeLink(const std::string& name) const {
  const Entry* found = Exact(name);
  return found != nullptr && found->kind == Kind::kAsk;
}

bool FolderNames::IsRegularFile(const std::string& name) const {
  const Entry* found = Exact(name);
  if (found == nullptr) return false;
  // The qualifier is needed: inside the class the plain name means this member, which expects a
  // bare name and not a path.
  if (found->kind == Kind::kAsk) return kpplugin::IsRegularFile(JoinPath(dir_, name));
  return found->kind == Kind::kRegular;
}

void FolderNames::Add(const std::string& name, bool regular_file) {
  // A kept status describes the entry that was there before, so it must go even when the same name
  // is placed again.
  statuses_.erase(name);
  const Kind kind = regular_file ? Kind::kRegular : Kind::kOther;
  Spelled& spellings = entries_[Lower(name)];
  auto at =
      std::lower_bound(spellings.begin(), spellings.end(), name,
                       [](const Entry& entry, const std::string& key) { return entry.name < key; });
  // Adding a listed spelling again only updates its kind; the count must not grow.
  if (at != spellings.end() && at->name == name) {
    at->kind = kind;
  } else {
    spellings.insert(at, {name, kind});
    ++count_;
  }
}

void FolderNames::Remove(const std::string& name) {
  statuses_.erase(name);
  const auto found = entries_.find(Lower(name));
  if (found == entries_.end()) return;
  Spelled& spellings = found->second;
  for (auto it = spellings.begin(); it != spellings.end(); ++it) {
    if (it->name != name) continue;
    spellings.erase(it);
    --count_;
    // This destroys the vector behind `spellings`, so nothing may touch it or the iterator
    // afterwards.
    if (spellings.empty()) entries_.erase(found);
    return;
  }
}

void FolderNames::KeepStatus(const std::string& name, const struct stat& status) {
  // A status for an unlisted name is dropped, so none is kept for an entry this object does not
  // know.
  if (Exact(name) != nullptr) statuses_[name] = status;
}

const struct stat* FolderNames::KeptStatus(const std::string& name) const {
  const auto found = statuses_.find(name);
  return found == statuses_.end() ? nullptr : &found->second;
}

}  // namespace kpplugin
