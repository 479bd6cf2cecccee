// The whole run of the installer, from the banner to the closing prompt.
#pragma once

#include <optional>
#include <string>

#include "installer/installer_program.h"
#include "platform/console.h"
#include "platform/error_output.h"
#include "platform/file_system.h"
#include "platform/interruption.h"
#include "platform/locks.h"
#include "platform/tree_walker.h"

namespace installer {

inline constexpr int kExitDone = 0;
// After "ini file not found!", after a samples folder that does not exist or
// that another run holds, after end of input at a question, after the report of an unhandled error,
// and after a walk that left a project file as it was for a reason told on
// standard error (the closing prompt is shown as usual).
inline constexpr int kExitFailed = 1;

// The two answers, given on the command line instead of typed.
struct GivenAnswers {
  std::string install_dir;
  std::string samples_dir;
};

struct InstallerOptions {
  // No project file is written; the changes are shown as diffs instead.
  bool dry_run = false;
  // With answers, nothing is asked: each answer is shown after its prompt as
  // if typed, and the closing prompt is left out.
  std::optional<GivenAnswers> answers;
  // Where an interruption shows; none in runs that cannot be interrupted.
  const platform::Interruption* interruption = nullptr;
};

// Runs the dialogue and returns the exit code. The settings file is found
// and read through `file_system`, the project files are walked through
// `tree`. An error that ends the run is reported on the console ("Exception
// occured: " and its message, then "Program is terminated."); a file that
// cannot be loaded is also named on `errors` with the system's reason, as is
// every project file left as it was. The console's default colour is
// restored at the end. An interruption ends the run at its next check point
// without another word: a question or the closing prompt at once, the search
// for the settings file between two entries, the update after the project
// file in hand (which is then old or new as a whole); it returns 128 + the
// signal number. From the answer to the samples question to the end of the
// run the samples folder is locked through `locks`: when another run holds
// it, `errors` says so and nothing is changed.
int RunInstaller(platform::FileSystem& file_system, platform::TreeWalker& tree,
                 platform::Locks& locks, platform::Console& console, platform::ErrorOutput& errors,
                 const InstallerOptions& options = {});

}  // namespace installer
