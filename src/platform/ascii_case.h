// Letter case of the ASCII letters A to Z and a to z only; every other byte,
// those above 127 too, stays as it is and compares as it is.
#pragma once

#include <string>
#include <string_view>

namespace platform {

inline char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
inline char AsciiUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// `text` with a to z made capitals.
std::string UpperAscii(std::string_view text);

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b);
bool EndsWithIgnoringAsciiCase(std::string_view text, std::string_view suffix);

// -1, 0 or 1 as `a` sorts before, with or after `b`, ASCII case ignored:
// letters compare as capitals, as the original file systems sort names, so
// "_" comes after every letter.
int CompareIgnoringAsciiCase(std::string_view a, std::string_view b);

}  // namespace platform
