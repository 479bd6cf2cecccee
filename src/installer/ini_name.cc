/*
 * Compares and hashes ini names without regard to ASCII letter case, and enlarges the hash table
 * of the name index.
 */
#include "installer/ini_name.h"

#include <algorithm>
#include <cstdint>

#include "platform/ascii_case.h"

namespace installer {

bool SameIniName(std::string_view a, std::string_view b) {
  return platform::EqualIgnoringAsciiCase(a, b);
}

size_t IniNameHash(std::string_view name) {
  // FNV-1a over the bytes with the ASCII letters in lower case.
  uint64_t hash = 14695981039346656037ULL;
  for (const char c : name) {
    hash ^= static_cast<unsigned char>(platform::AsciiLower(c));
    hash *= 1099511628211ULL;
  }
  return static_cast<size_t>(hash);
}

void IniNameIndex::Grow() {
  std::vector<Slot> old;
  old.swap(slots_);
  std::erase_if(old, [](const Slot& slot) { return slot.position == kEmpty; });
  std::sort(old.begin(), old.end(),
            [](const Slot& a, const Slot& b) { return a.position < b.position; });
  // A table of 64 slots grows when 32 are used, to 4 * 32 = 128. The size must stay a power of
  // two, as lookups mask the hash.
  slots_.assign(4 * std::max<size_t>(old.size(), 16), Slot{});
  used_ = 0;
  for (const Slot& slot : old) Place(slot.hash, slot.position);
}

}  // namespace installer
