// Reading one line of input the way both real consoles do.
#pragma once

#include <istream>
#include <string>

namespace platform {

// Reads up to the next "\n" and strips it and a "\r" before it. A last line
// without a line end is still a line. False at end of input.
bool ReadInputLine(std::istream& in, std::string* line);

}  // namespace platform
