// One run of the build driver: everything its steps read and change.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "build/directory_table.h"
#include "build/log.h"
#include "compiler/compile_run.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/interruption.h"

namespace build {

// Made by the main block and handed to every step. The compile side (the
// parameter block, the result record and the two library bindings) comes
// from compiler::CompileRun; the run tells the compile requests where their
// records, rows and failures go.
class BuildRun final : public compiler::CompileRun {
 public:
  BuildRun(platform::FileSystem& fs, platform::Console& console)
      : compiler::CompileRun(fs), console(console) {}

  platform::Console& console;
  DirectoryTable Dirs;
  // The run's error flag: raised by compiler errors and failed steps, never
  // lowered.
  bool BuildFailed = false;
  // --incremental: CheckDirectories leaves the compile output folders as
  // the last build left them, for the compiler libraries to reuse.
  bool Incremental = false;
  std::unique_ptr<tcLog> BuildLog;
  // Where an interruption shows; none in runs that cannot be interrupted.
  platform::Interruption* interruption = nullptr;

  // Why the build failed, one line each for standard error, in the order the
  // causes arose; written after the verdict, and only for a failed build.
  std::vector<std::string> Reasons;
  // The compilers' warnings: counted, and with --warnings listed too, each
  // as "FILE:LINE:COLUMN: warning: TEXT" for standard error.
  int Warnings = 0;
  bool ListWarnings = false;
  std::vector<std::string> WarningLines;
  // Known once the log is released: its file, why a record of it was lost,
  // when one was, and whether any record reached it.
  std::string LogFileName;
  std::optional<std::string> LogLoss;
  bool LogWritten = false;
  // The program folder that could not take the log, when it went to the
  // user's state folder instead.
  std::optional<std::string> LogMovedFrom;

  // Releases the bindings and then the log, in reverse order of creation.
  void Release();
  // Releases them as the end of the program after an unhandled error would:
  // the log gets no stop record.
  void ReleaseAfterUnhandledError();

  const std::string& TargetOS() const override { return Dirs.TargetOS; }
  const std::string& SkipMarker() const override { return Dirs.SkipMarker; }
  void WriteLog(std::string_view record) override { BuildLog->WriteLine(record); }
  void WriteWholeLog(std::string_view record) override {
    BuildLog->WriteLine(record, /*whole=*/true);
  }
  void ShowStatus(std::string_view text) override;
  void ShowError(std::string_view text) override;
  void RaiseBuildFailed() override { BuildFailed = true; }
  void ReportFailure(std::string line) override { Reasons.push_back(std::move(line)); }
  void CountWarning() override { ++Warnings; }
  void ListWarning(std::string line) override {
    if (ListWarnings) WarningLines.push_back(std::move(line));
  }
  bool Interrupted() const override { return platform::IsInterrupted(interruption); }
  void SetStopAction(std::function<void()> action) override {
    if (interruption != nullptr) interruption->SetStopAction(std::move(action));
  }
};

}  // namespace build
