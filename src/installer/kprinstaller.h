// The program as a whole: its command line, then the dialogue.
//
//   kprinstaller [--dry-run] [INSTALL-DIR SAMPLES-DIR]
//   kprinstaller -h | --help | --version
#pragma once

#include <string>
#include <vector>

#include "installer/installer_dialogue.h"
#include "platform/console.h"
#include "platform/error_output.h"
#include "platform/file_system.h"
#include "platform/locks.h"
#include "platform/tree_walker.h"

namespace installer {

// An unknown option, or one folder without the other.
inline constexpr int kExitUsage = 2;

inline constexpr const char kVersionLine[] = "kprinstaller (QXOrvel) 1.0";

struct InstallerCommand {
  enum class Action { kRun, kHelp, kVersion, kUsageError };
  Action action = Action::kRun;
  InstallerOptions options;              // for kRun
  std::string error;                     // for kUsageError, e.g. "unknown option --x"
  bool folders_after_dash_dash = false;  // the folders were named after "--"
};

// Reads the arguments after the program name. Options may stand anywhere
// and "--" ends them; help wins over the version, and both over the folders.
InstallerCommand ReadInstallerCommand(const std::vector<std::string>& args);

// The usage text, one line per element.
const std::vector<std::string>& UsageText();

// Runs the program with the arguments after the program name and returns the
// exit code. Help and version go to the console and end at once; a usage
// error is two lines on `errors` and exit code 2, with nothing touched. The
// dialogue gives way to `interruption` (see RunInstaller).
int RunKprinstaller(const std::vector<std::string>& args, platform::FileSystem& file_system,
                    platform::TreeWalker& tree, platform::Locks& locks, platform::Console& console,
                    platform::ErrorOutput& errors,
                    const platform::Interruption* interruption = nullptr);

}  // namespace installer
