// The banner, the usage text and the command line of the build driver.
#pragma once

#include <string>
#include <vector>

#include "build/build_run.h"
#include "build/directory_table.h"
#include "platform/console.h"
#include "platform/file_system.h"

namespace build {

std::string VersionPlatform();
void ShowBanner(platform::Console& console);
void ShowUsage(platform::Console& console);

// The message of `code` (2: unknown target, 3: invalid source path).
std::string ParamErrorMessage(int code, const std::string& text);

// Shows "Error: " and the message of `code` on the result row.
void ShowParamError(platform::Console& console, int code, const std::string& text);

// What ShowParamError shows for arguments that are not valid.
struct ParamError {
  int code = 0;
  std::string text;
};

// Checks the arguments (after the program name) and fills `Dirs` from
// SourcePath on, showing nothing; false with `error` filled when they are not
// valid.
bool CheckParameters(platform::FileSystem& fs, const std::vector<std::string>& args,
                     DirectoryTable* Dirs, ParamError* error);

// CheckParameters on the run's Dirs. False after the error line was shown;
// the run's Reasons then hold its message too.
bool ParseParameters(BuildRun& run, const std::vector<std::string>& args);

}  // namespace build
