// The main block of the build driver, on the services it is given.
#pragma once

#include <functional>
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
  // Whether standard input is a terminal: only then does a run wait for
  // Enter, since nobody can press it at a pipe or a file.
  bool input_is_terminal = true;
  // Whether the process may make files in a folder; none: in every folder.
  std::function<bool(const std::string& dir)> can_create_in;
  // The user's folder for state ($XDG_STATE_HOME, ~/.local/state), ending in
  // "/"; the build log goes below it when the program folder cannot take it.
  // Empty: there is none.
  std::string state_home;
  // Where fpc is looked for: the value of QXKPD_FPC (empty when not set) and
  // of PATH, for --check.
  std::string fpc_setting;
  std::string search_path;
  // Where the Pascal library looks for its Win32 cross toolchain, for
  // --check: the value of QXKPD_WIN32_TOOLCHAIN (empty when not set) and the
  // toolchain cache of the build tree the programs were built in.
  std::string win32_toolchain_setting;
  std::string built_toolchain_cache;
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
// holds touches neither and ends as not generated. With --check nothing is
// built or written: the problems that would fail the build go to standard
// error, and the exit code is 0 when there are none, 1 otherwise.
int RunMarbuild(const std::vector<std::string>& args, const MarbuildServices& services);

}  // namespace build
