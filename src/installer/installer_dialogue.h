// The whole run of the installer, from the banner to the closing prompt.
#pragma once

#include "platform/console.h"
#include "platform/file_system.h"

namespace installer {

inline constexpr int kExitDone = 0;
// After "ini file not found!", after end of input at a question and after the
// report of an unhandled error.
inline constexpr int kExitFailed = 1;

// Runs the dialogue and returns the exit code. An error that ends the run is
// reported on the console ("Exception occured: " and its message, then
// "Program is terminated."). The console's default colour is restored at the
// end.
int RunInstaller(platform::FileSystem& file_system, platform::Console& console);

}  // namespace installer
