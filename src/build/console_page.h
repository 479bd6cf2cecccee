// The fixed rows of the build driver's console page.
#pragma once

#include <string_view>

#include "platform/console.h"

namespace build {

inline constexpr int kStatusRow = 4;   // the action in progress
inline constexpr int kErrorRow = 6;    // compiler errors
inline constexpr int kResultRow = 10;  // argument error or the compile result
inline constexpr int kVerdictRow = 11;

// Writes `text` as one line starting at column 1 of `row`.
void WriteRow(platform::Console& console, int row, std::string_view text);

// Overwrites the status row with `text`.
void ShowStatus(platform::Console& console, std::string_view text);

// Overwrites the error row with `text`: cleared first, so that a shorter
// error does not leave the end of a longer one behind it.
void ShowErrorRow(platform::Console& console, std::string_view text);

}  // namespace build
