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
    names_[Lower(entry)].emplace(entry, kind);
  }
  closedir(d);
}

const FolderNames::Spelled* FolderNames::Find(std::string_view name) const {
  auto found = names_.find(Lower(name));
  return found == names_.end() ? nullptr : &found->second;
}

std::vector<std::string> FolderNames::Names() const {
  std::vector<std::string> names;
  for (const auto& [lower, spelled] : names_) {
    for (const auto& [name, kind] : spelled) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> FolderNames::Spellings(std::string_view name) const {
  std::vector<std::string> spellings;
  if (const Spelled* spelled = Find(name)) {
    for (const auto& [spelling, kind] : *spelled) spellings.push_back(spelling);
  }
  return spellings;
}

std::optional<std::string> FolderNames::Resolve(std::string_view name) const {
  const Spelled* spelled = Find(name);
  if (spelled == nullptr) return std::nullopt;
  if (spelled->count(std::string(name)) != 0) return std::string(name);
  return spelled->begin()->first;
}

bool FolderNames::Has(std::string_view name) const {
  const Spelled* spelled = Find(name);
  return spelled != nullptr && spelled->count(std::string(name)) != 0;
}

bool FolderNames::IsRegularFile(const std::string& name) const {
  const Spelled* spelled = Find(name);
  if (spelled == nullptr) return false;
  auto found = spelled->find(name);
  if (found == spelled->end()) return false;
  if (found->second == Kind::kAsk) return kpplugin::IsRegularFile(JoinPath(dir_, name));
  return found->second == Kind::kRegular;
}

void FolderNames::Add(const std::string& name, bool regular_file) {
  names_[Lower(name)][name] = regular_file ? Kind::kRegular : Kind::kOther;
}

void FolderNames::Remove(const std::string& name) {
  auto found = names_.find(Lower(name));
  if (found == names_.end()) return;
  found->second.erase(name);
  if (found->second.empty()) names_.erase(found);
}

}  // namespace kpplugin
