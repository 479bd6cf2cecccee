// Name ordering and pattern matching shared by the file systems. Letter case
// is ignored as in platform/ascii_case.h: for the ASCII letters only.
#pragma once

#include <string_view>

namespace platform {

// The order of a directory listing: ASCII case ignored, ties in byte order.
bool NameOrderLess(std::string_view a, std::string_view b);

// "*" matches any run of characters, "?" exactly one, case-blind. "*.*"
// matches every name, with or without a dot.
bool WildcardMatch(std::string_view pattern, std::string_view name);

// True when each of the hidden, system and directory bits of `attributes` is
// also set in `mask`; read-only and archive never keep an entry out.
bool MaskAdmits(unsigned attributes, unsigned mask);

// Hidden: the name starts with "." and is neither "." nor "..".
bool IsHiddenName(std::string_view name);

bool IsDotOrDotDot(std::string_view name);

}  // namespace platform
