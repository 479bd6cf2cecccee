/*
 * Turns the outcome of a run into lines for standard error. The small builders each word one kind
 * of line and leave the joining of program name, action and reason to platform::ReasonLine;
 * WriteReasons reads the run's fields, decides which lines apply and fixes their order. The log
 * fields it reads are filled by BuildRun::Release, so the run has to be released first.
 */
#include "build/build_reasons.h"

#include <algorithm>
#include <vector>

#include "compiler/reason_lines.h"

namespace build {

using compiler::kProgramName;

std::string ActionFailureLine(std::string_view action, std::string_view reason) {
  return platform::ReasonLine(kProgramName, action, reason);
}

std::string MissingScriptLine(std::string_view script, std::string_view dir) {
  return platform::ReasonLine(kProgramName,
                              std::string(script) + " expected in " + std::string(dir), "");
}

std::string WarningsLine(int count, std::string_view log_file) {
  // Only a count of exactly 1 takes the singular; WriteReasons never asks for a line with 0.
  return platform::ReasonLine(kProgramName,
                              std::to_string(count) + (count == 1 ? " warning" : " warnings") +
                                  " (see the build log " + std::string(log_file) + ")",
                              "");
}

std::string IncompleteLogLine(std::string_view log_file, std::string_view reason) {
  return platform::ReasonLine(kProgramName,
                              "the build log " + std::string(log_file) + " is incomplete", reason);
}

std::string UnwrittenLogLine(std::string_view log_file, std::string_view reason) {
  return platform::ReasonLine(
      kProgramName, "the build log " + std::string(log_file) + " could not be written", reason);
}

std::string MovedLogLine(std::string_view log_file, std::string_view program_dir) {
  return platform::ReasonLine(kProgramName, "the build log is " + std::string(log_file),
                              "no file can be made in " + std::string(program_dir));
}

void WriteReasons(const BuildRun& run, platform::ErrorOutput& errors) {
  if (run.BuildFailed) {
    // A cause that many requests met alike (no fpc) is said once.
    std::vector<std::string> said;
    for (const std::string& line : run.Reasons) {
      // The linear search keeps the first occurrence in its place, so the order in which causes
      // arose survives.
      if (std::find(said.begin(), said.end(), line) != said.end()) continue;
      said.push_back(line);
      errors.WriteLine(line);
    }
  }
  for (const std::string& line : run.WarningLines) errors.WriteLine(line);
  if (run.Warnings > 0) errors.WriteLine(WarningsLine(run.Warnings, run.LogFileName));
  // A moved log that took no record has no useful place to name; the loss below reports it
  // instead.
  if (run.LogMovedFrom && run.LogWritten) {
    errors.WriteLine(MovedLogLine(run.LogFileName, *run.LogMovedFrom));
  }
  if (run.LogLoss) {
    errors.WriteLine(run.LogWritten ? IncompleteLogLine(run.LogFileName, *run.LogLoss)
                                    : UnwrittenLogLine(run.LogFileName, *run.LogLoss));
  }
}

}  // namespace build
