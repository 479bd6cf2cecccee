// The 255-character texts of console lines, log records and compiler messages.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

inline constexpr std::size_t kMaxText = 255;

// Keeps what fits into a 255-character text and cuts the rest.
inline std::string ShortText(std::string_view text) {
  return std::string(text.substr(0, kMaxText));
}

inline bool FitsShortText(std::string_view text) { return text.size() <= kMaxText; }

}  // namespace platform
