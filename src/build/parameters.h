// The banner, the usage text and the command line of the build driver.
#pragma once

#include <string>
#include <vector>

#include "build/build_run.h"
#include "platform/console.h"

namespace build {

std::string VersionPlatform();
void ShowBanner(platform::Console& console);
void ShowUsage(platform::Console& console);

// The message of `code` (2: unknown target, 3: invalid source path).
std::string ParamErrorMessage(int code, const std::string& text);

// Shows "Error: " and the message of `code` on the result row.
void ShowParamError(platform::Console& console, int code, const std::string& text);

// Checks the arguments (after the program name) and fills the run's Dirs
// from SourcePath on. False after an error line was shown; the run's
// Reasons then hold its message too.
bool ParseParameters(BuildRun& run, const std::vector<std::string>& args);

}  // namespace build
