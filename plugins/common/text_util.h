// Small text helpers shared by the compiler libraries.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/ascii_case.h"

namespace kpplugin {

using platform::AsciiLower;
using platform::AsciiUpper;
inline bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  return platform::EqualIgnoringAsciiCase(a, b);
}
inline bool EndsWithIgnoreCase(std::string_view text, std::string_view suffix) {
  return platform::EndsWithIgnoringAsciiCase(text, suffix);
}
inline std::string ToUpperAscii(std::string_view text) { return platform::UpperAscii(text); }

// Splits a list at `separator`; empty items are dropped.
std::vector<std::string> SplitList(std::string_view list, char separator = ';');

// The part after the last "/" (the whole text when there is none).
std::string BaseName(std::string_view path);
// Everything up to and including the last "/" (empty when there is none).
std::string DirName(std::string_view path);
// The base name without its last extension ("a/B.pas" gives "B").
std::string Stem(std::string_view path);
// Joins a directory and a name with exactly one "/" between them.
std::string JoinPath(std::string_view dir, std::string_view name);

}  // namespace kpplugin
