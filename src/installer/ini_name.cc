#include "installer/ini_name.h"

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

}  // namespace installer
