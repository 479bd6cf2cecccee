// The names of one folder, read once and kept up to date by the code that
// places and removes files in it, so that placing many files reads the
// folder once. Names are matched without regard to ASCII case as in files.h.
// The folder must not change behind the object's back.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kpplugin {

class FolderNames {
 public:
  FolderNames() = default;
  // Reads the names of `dir`; a folder that cannot be read has none.
  explicit FolderNames(std::string dir);

  const std::string& dir() const { return dir_; }

  // Every name, in byte order.
  std::vector<std::string> Names() const;
  // Calls `visit` with every name, in no set order.
  template <typename Visit>
  void ForEachName(Visit&& visit) const {
    for (const auto& [lower, spellings] : entries_) {
      for (const Entry& entry : spellings) visit(entry.name);
    }
  }
  // The names that equal `name` ignoring case, in byte order.
  std::vector<std::string> Spellings(std::string_view name) const;
  // `name` when it is there as spelled, otherwise the first of its spellings
  // in byte order: what ResolveCaseBlind finds in the folder.
  std::optional<std::string> Resolve(std::string_view name) const;
  bool Has(std::string_view name) const;
  // Whether `name` is a regular file (a link is followed); the listing tells
  // without asking the system again where it can.
  bool IsRegularFile(const std::string& name) const;

  // Whether the entry `name` may be a link: the listing did not tell that
  // it is none.
  bool MayBeLink(const std::string& name) const;

  // An entry is now there under `name`: a regular file unless told otherwise.
  void Add(const std::string& name, bool regular_file = true);
  // `name` is gone.
  void Remove(const std::string& name);

  // What a look at the entry spelled `name` (its own status, not through a
  // link) found, kept for later looks until the entry is added or removed
  // again; nothing when none is kept.
  void KeepStatus(const std::string& name, const struct stat& status);
  const struct stat* KeptStatus(const std::string& name) const;

 private:
  enum class Kind : unsigned char { kRegular, kOther, kAsk };
  struct Entry {
    std::string name;
    Kind kind;
  };
  // The entries of one name in lower case, in byte order.
  using Spelled = std::vector<Entry>;

  // The entries whose names equal `name` ignoring case; nothing when none does.
  const Spelled* Range(std::string_view name) const;
  // The entry spelled `name`, or nothing.
  const Entry* Exact(std::string_view name) const;

  std::string dir_;
  // By the name in lower case: a listing of a large folder is hashed once,
  // and a name placed or removed costs no more than a lookup.
  std::unordered_map<std::string, Spelled> entries_;
  std::size_t count_ = 0;
  std::unordered_map<std::string, struct stat> statuses_;  // by exact name
};

}  // namespace kpplugin
