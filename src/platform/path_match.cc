/*
 * Orders names and tests them against wildcard patterns and attribute masks. The functions keep no
 * state and work on the views they are given. Ordering and matching fold ASCII letters only; the
 * tests for dot names look at the bytes as they are.
 */
#include "platform/path_match.h"

#include <cstddef>

#include "platform/ascii_case.h"
#include "platform/file_system.h"

namespace platform {

bool NameOrderLess(std::string_view a, std::string_view b) {
  const int c = CompareIgnoringAsciiCase(a, b);
  if (c != 0) return c < 0;
  // Only identical names compare equal, so "A" and "a" have a fixed order.
  return a < b;  // std::string_view compares as unsigned bytes
}

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  if (pattern == "*.*") return true;
  // Iterative matcher with backtracking to the last "*": linear in practice
  // and without recursion depth limits.
  size_t p = 0;
  size_t n = 0;
  size_t star = std::string_view::npos;
  size_t star_name = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_name = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || AsciiLower(pattern[p]) == AsciiLower(name[n]))) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      // Lets the last "*" take one more character and tries again. With "a*c" and "abbbc" it grows
      // to "bbb" before "c" matches.
      p = star + 1;
      n = ++star_name;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool MaskAdmits(unsigned attributes, unsigned mask) {
  const unsigned restricting = attributes & (kHidden | kSystem | kDirectory);
  // Any restricting bit that the mask lacks survives here and keeps the entry out.
  return (restricting & ~mask) == 0;
}

bool IsDotOrDotDot(std::string_view name) { return name == "." || name == ".."; }

bool IsHiddenName(std::string_view name) {
  return !name.empty() && name[0] == '.' && !IsDotOrDotDot(name);
}

}  // namespace platform
