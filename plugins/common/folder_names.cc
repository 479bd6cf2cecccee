#include "common/folder_names.h"

#include <dirent.h>

#include <algorithm>
#include <utility>

#include "common/files.h"
#include "common/text_util.h"

namespace kpplugin {
namespace {

// The order of the names in lower case.
int CompareLower(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char x = static_cast<unsigned char>(AsciiLower(a[i]));
    const unsigned char y = static_cast<unsigned char>(AsciiLower(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// The order of the entries: by the name in lower case, then in byte order.
bool NameBefore(std::string_view a, std::string_view b) {
  const int lower = CompareLower(a, b);
  return lower != 0 ? lower < 0 : a < b;
}

}  // namespace

FolderNames::FolderNames(std::string dir) : dir_(std::move(dir)) {
  DIR* d = opendir(dir_.empty() ? "." : dir_.c_str());
  if (d == nullptr) return;
  while (dirent* e = readdir(d)) {
    std::string_view entry(e->d_name);
    if (entry == "." || entry == "..") continue;
    // A link, or an entry of a file system that does not tell, is asked about when it matters.
    Kind kind = Kind::kAsk;
    if (e->d_type == DT_REG) {
      kind = Kind::kRegular;
    } else if (e->d_type != DT_LNK && e->d_type != DT_UNKNOWN) {
      kind = Kind::kOther;
    }
    entries_.push_back({std::string(entry), kind});
  }
  closedir(d);
  std::sort(entries_.begin(), entries_.end(),
            [](const Entry& a, const Entry& b) { return NameBefore(a.name, b.name); });
}

std::pair<FolderNames::Entries::const_iterator, FolderNames::Entries::const_iterator>
FolderNames::Range(std::string_view name) const {
  auto first = std::lower_bound(
      entries_.begin(), entries_.end(), name,
      [](const Entry& entry, std::string_view key) { return CompareLower(entry.name, key) < 0; });
  auto last = first;
  while (last != entries_.end() && CompareLower(last->name, name) == 0) ++last;
  return {first, last};
}

FolderNames::Entries::const_iterator FolderNames::Exact(std::string_view name) const {
  auto [first, last] = Range(name);
  for (auto it = first; it != last; ++it) {
    if (it->name == name) return it;
  }
  return entries_.end();
}

std::vector<std::string> FolderNames::Names() const {
  std::vector<std::string> names;
  names.reserve(entries_.size());
  for (const Entry& entry : entries_) names.push_back(entry.name);
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> FolderNames::Spellings(std::string_view name) const {
  std::vector<std::string> spellings;
  auto [first, last] = Range(name);
  for (auto it = first; it != last; ++it) spellings.push_back(it->name);
  return spellings;
}

std::optional<std::string> FolderNames::Resolve(std::string_view name) const {
  auto [first, last] = Range(name);
  if (first == last) return std::nullopt;
  for (auto it = first; it != last; ++it) {
    if (it->name == name) return std::string(name);
  }
  return first->name;
}

bool FolderNames::Has(std::string_view name) const { return Exact(name) != entries_.end(); }

bool FolderNames::IsRegularFile(const std::string& name) const {
  auto found = Exact(name);
  if (found == entries_.end()) return false;
  if (found->kind == Kind::kAsk) return kpplugin::IsRegularFile(JoinPath(dir_, name));
  return found->kind == Kind::kRegular;
}

void FolderNames::Add(const std::string& name, bool regular_file) {
  const Kind kind = regular_file ? Kind::kRegular : Kind::kOther;
  auto at = std::lower_bound(
      entries_.begin(), entries_.end(), name,
      [](const Entry& entry, const std::string& key) { return NameBefore(entry.name, key); });
  if (at != entries_.end() && at->name == name) {
    at->kind = kind;
  } else {
    entries_.insert(at, {name, kind});
  }
}

void FolderNames::Remove(const std::string& name) {
  auto found = Exact(name);
  if (found != entries_.end()) entries_.erase(found);
}

}  // namespace kpplugin
