// Facts about the running process.
#pragma once

#include <string>

namespace platform {

// The path of the running executable as the system reports it
// (/proc/self/exe); the empty text when it cannot be read.
std::string ExecutablePath();

// The current working directory; the empty text when it cannot be read.
std::string CurrentDirectory();

}  // namespace platform
