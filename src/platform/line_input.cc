/*
 * Reads a line into a local string first, so a failed read leaves the caller's string unchanged.
 */
#include "platform/line_input.h"

namespace platform {

bool ReadInputLine(std::istream& in, std::string* line) {
  std::string text;
  if (!std::getline(in, text)) return false;
  if (!text.empty() && text.back() == '\r') text.pop_back();
  *line = std::move(text);
  return true;
}

}  // namespace platform
