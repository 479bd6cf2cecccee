// How the installer names itself, and the files it names, on standard error.
#pragma once

#include <string>
#include <string_view>

#include "platform/error_output.h"

namespace installer {

inline constexpr const char kProgramName[] = "kprinstaller";

// "kprinstaller: PATH: REASON".
inline std::string FileReasonLine(std::string_view path, std::string_view reason) {
  return platform::ReasonLine(kProgramName, path, reason);
}

}  // namespace installer
