// How section names and keys of an ini file are compared, and found in long
// lists.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace installer {

// Equal when the lengths are equal and every byte is equal, the ASCII letters
// A to Z being taken without regard to case. Bytes above 127 must be equal.
bool SameIniName(std::string_view a, std::string_view b);

// A hash under which names that are the same by SameIniName hash alike.
size_t IniNameHash(std::string_view name);

// The first position of each name in an ordered list of names (sections of a
// file, keys of a section), found by SameIniName. The list stays with its
// owner; the index holds only hashes and positions and asks the owner for the
// names. A short list is searched from the front, which is quicker there; a
// long one through a hash table that is built at its first lookup and then
// kept up to date by Appended. After a change that moves positions the owner
// calls Invalidate, and the table is built anew at the next lookup.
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
      Build(count, name_at);
      built_ = true;
    }
    const size_t hash = IniNameHash(name);
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      const Slot& slot = slots_[i];
      if (slot.position == kEmpty) return std::nullopt;
      // Along a probe sequence equal names stand in the order of their
      // positions, so the first one met is the first in the list.
      if (slot.hash == hash && SameIniName(name_at(slot.position), name)) return slot.position;
    }
  }

  // `name` now stands at `position`, behind every position so far.
  void Appended(std::string_view name, size_t position) {
    if (built_) Insert(IniNameHash(name), position);
  }

  // Positions moved: the table is built anew when it is needed again.
  void Invalidate() {
    slots_.clear();
    used_ = 0;
    built_ = false;
  }

 private:
  static constexpr size_t kEmpty = static_cast<size_t>(-1);
  struct Slot {
    size_t hash = 0;
    size_t position = kEmpty;
  };

  template <typename NameAt>
  void Build(size_t count, NameAt name_at) const {
    size_t capacity = 64;
    while (capacity < 2 * count) capacity *= 2;
    slots_.assign(capacity, Slot{});
    used_ = 0;
    for (size_t i = 0; i < count; ++i) Place(IniNameHash(name_at(i)), i);
  }

  // Positions must come in rising order (see Find).
  void Place(size_t hash, size_t position) const {
    const size_t mask = slots_.size() - 1;
    size_t i = hash & mask;
    while (slots_[i].position != kEmpty) i = (i + 1) & mask;
    slots_[i] = Slot{hash, position};
    ++used_;
  }

  void Insert(size_t hash, size_t position) {
    if (2 * (used_ + 1) > slots_.size()) Grow();
    Place(hash, position);
  }

  // Twice the room; the slots go in again in the order of their positions.
  void Grow();

  // Built on demand inside the const lookup; at most half full.
  mutable std::vector<Slot> slots_;
  mutable size_t used_ = 0;
  mutable bool built_ = false;
};

}  // namespace installer
