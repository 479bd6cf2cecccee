// How section names and keys of an ini file are compared, and found in long
// lists.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace installer {

// Equal when the lengths are equal and every byte is equal, the ASCII letters
// A to Z being taken without regard to case. Bytes above 127 must be equal.
bool SameIniName(std::string_view a, std::string_view b);

// A hash under which names that are the same by SameIniName hash alike.
size_t IniNameHash(std::string_view name);

// The first position of each name in an ordered list of names (sections of a
// file, keys of a section), found by SameIniName. The list stays with its
// owner; the index only answers lookups. A short list is searched from the
// front, which is quicker there; a long one through a hash table that is
// built at its first lookup and then kept up to date by Appended. After a
// change that moves positions the owner calls Invalidate, and the table is
// built anew at the next lookup.
class IniNameIndex {
 public:
  // Lists shorter than this are searched from the front.
  static constexpr size_t kLinearLimit = 16;

  // The first position i < count whose name_at(i) is the same as `name`.
  template <typename NameAt>
  std::optional<size_t> Find(std::string_view name, size_t count, NameAt name_at) const {
    if (count < kLinearLimit) {
      for (size_t i = 0; i < count; ++i) {
        if (SameIniName(name_at(i), name)) return i;
      }
      return std::nullopt;
    }
    if (!built_) {
      for (size_t i = 0; i < count; ++i) positions_.emplace(std::string(name_at(i)), i);
      built_ = true;
    }
    const auto found = positions_.find(name);
    if (found == positions_.end()) return std::nullopt;
    return found->second;
  }

  // `name` now stands at `position`, behind every position so far.
  void Appended(std::string_view name, size_t position) {
    if (built_) positions_.emplace(std::string(name), position);  // an earlier one is kept
  }

  // Positions moved: the table is built anew when it is needed again.
  void Invalidate() {
    positions_.clear();
    built_ = false;
  }

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const { return IniNameHash(name); }
  };
  struct Same {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return SameIniName(a, b); }
  };

  // Built on demand inside the const lookup.
  mutable std::unordered_map<std::string, size_t, Hash, Same> positions_;
  mutable bool built_ = false;
};

}  // namespace installer
