// The main block of the build driver, on the services it is given.
#pragma once

#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/error_output.h"
#include "platform/file_system.h"
#include "platform/interruption.h"
#include "platform/locks.h"
#include "platform/module.h"

namespace build {

struct MarbuildServices {
  platform::FileSystem* fs = nullptr;
  platform::Console* console = nullptr;
  platform::Clock* clock = nullptr;
  platform::ModuleLoader* modules = nullptr;
  platform::Locks* locks = nullptr;                // none: the run locks nothing
  platform::ErrorOutput* errors = nullptr;         // standard error
  platform::Interruption* interruption = nullptr;  // none: the run is never interrupted
  std::string program_file;                        // full path of the running executable
};

inline constexpr int kExitGenerated = 0;
inline constexpr int kExitNotGenerated = 1;
inline constexpr int kExitUsageError = 2;

// Runs the program with the arguments after the program name; returns the
// exit code: 0 after "QXOrvel generated", after the usage text and after
// --help or --version; 1 after "QXOrvel not generated" and after an
// unhandled error; 2 after a usage error (an unknown option, an option
// without its value), which touches nothing. An interrupted build
// stops like a failed step and gets a last log record before the stop record
// instead of the verdict; an interruption ends a wait for Enter at once. Both
// return 128 + the signal number. A run whose source tree or log another run
// holds touches neither and ends as not generated.
int RunMarbuild(const std::vector<std::string>& args, const MarbuildServices& services);

}  // namespace build
