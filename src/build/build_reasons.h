// What marbuild writes to standard error after the verdict: why the build
// failed, how many warnings the compilers gave, and a build log that lost
// records. The console page and the log stay as they are; these lines come
// after them and are never cut.
#pragma once

#include <string>
#include <string_view>

#include "build/build_run.h"
#include "platform/error_output.h"

namespace build {

// "marbuild: ACTION: REASON", e.g. "marbuild: mkDir /src/Bin/OS2/: No such
// file or directory"; without a reason "marbuild: ACTION".
std::string ActionFailureLine(std::string_view action, std::string_view reason);

// The cursor resource script that the library resources need was not there.
std::string MissingScriptLine(std::string_view script, std::string_view dir);

// "marbuild: 1306 warnings (see the build log PATH)".
std::string WarningsLine(int count, std::string_view log_file);

// "marbuild: the build log PATH is incomplete: REASON".
std::string IncompleteLogLine(std::string_view log_file, std::string_view reason);

// "marbuild: the build log PATH could not be written: REASON": no record
// reached it.
std::string UnwrittenLogLine(std::string_view log_file, std::string_view reason);

// "marbuild: the build log is PATH: no file can be made in DIR".
std::string MovedLogLine(std::string_view log_file, std::string_view program_dir);

// Writes the lines of a released run: a failed build's reasons in order,
// then the warnings listed (with --warnings), then the warning count when
// there were warnings, then where the log went when it is not beside the
// program, then the log's loss. A build that succeeded without warnings and
// with its whole log in its designed place writes none.
void WriteReasons(const BuildRun& run, platform::ErrorOutput& errors);

}  // namespace build
