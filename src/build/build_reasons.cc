/*
 * Builds the lines for standard error and writes those that a finished run calls for. The four
 * line functions share platform::ReasonLine, which gets the program name in front; WriteReasons
 * picks the lines from the fields of the run.
 */
#include "build/build_reasons.h"

#include "compiler/reason_lines.h"

namespace build {

using compiler::kProgramName;

std::string ActionFailureLine(std::string_view action, std::string_view reason) {
  return platform::ReasonLine(kProgramName, action, reason);
}

// The whole message goes in as the action, with an empty reason, so no colon and reason follow it.
std::string MissingScriptLine(std::string_view script, std::string_view dir) {
  return platform::ReasonLine(kProgramName,
                              std::string(script) + " expected in " + std::string(dir), "");
}

std::string WarningsLine(int count, std::string_view log_file) {
  return platform::ReasonLine(kProgramName,
                              std::to_string(count) + (count == 1 ? " warning" : " warnings") +
                                  " (see the build log " + std::string(log_file) + ")",
                              "");
}

std::string IncompleteLogLine(std::string_view log_file, std::string_view reason) {
  return platform::ReasonLine(kProgramName,
                              "the build log " + std::string(log_file) + " is incomplete", reason);
}

// Call it after BuildRun::Release, which fills in LogFileName and LogLoss.
void WriteReasons(const BuildRun& run, platform::ErrorOutput& errors) {
  if (run.BuildFailed) {
    for (const std::string& line : run.Reasons) errors.WriteLine(line);
  }
  if (run.Warnings > 0) errors.WriteLine(WarningsLine(run.Warnings, run.LogFileName));
  if (run.LogLoss) errors.WriteLine(IncompleteLogLine(run.LogFileName, *run.LogLoss));
}

}  // namespace build
