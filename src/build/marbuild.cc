#include "build/marbuild.h"

#include <exception>
#include <memory>
#include <optional>

#include "build/build_reasons.h"
#include "build/build_run.h"
#include "build/build_sequence.h"
#include "build/console_page.h"
#include "build/log_place.h"
#include "build/options.h"
#include "build/parameters.h"
#include "build/run_locks.h"
#include "build/tree_check.h"
#include "compiler/compiler_binding.h"
#include "platform/dll.h"

namespace build {

namespace {

// Nobody can press Enter at a pipe or a file: the run then ends as with
// --no-wait.
void WaitForEnter(platform::Console& console, const MarbuildOptions& options,
                  const MarbuildServices& services) {
  if (options.no_wait || !services.input_is_terminal) return;
  std::string ignored;
  console.ReadLine(&ignored);  // end of input ends the wait as well
}

bool IsDirectory(platform::FileSystem& fs, const std::string& path) {
  platform::DirEntry entry;
  return fs.Stat(path, &entry) && entry.is_directory();
}

// A library without its main entry ends the program; the line for standard
// error names the library, which the error itself does not.
std::unique_ptr<compiler::tcCompiler> Bind(BuildRun& run, compiler::CompilerKind kind,
                                           const MarbuildServices& services) {
  try {
    return std::make_unique<compiler::tcCompiler>(kind, *services.modules, run.Dirs.ProgramPath,
                                                  run.console);
  } catch (const platform::EDllFuncNotFound& missing) {
    run.Reasons.push_back(ActionFailureLine(run.Dirs.ProgramPath + compiler::LibraryFileName(kind),
                                            "no entry " + std::string(missing.what())));
    throw;
  }
}

// The exit code after the wait for Enter, which an interruption ends.
int AfterWait(const platform::Interruption* interruption, int exit_code) {
  if (!platform::IsInterrupted(interruption)) return exit_code;
  return platform::ExitCodeForSignal(interruption->Signal());
}

// Makes the log and the two bindings, in this order, and runs the build.
// The locks come first, so that a run refused by them has touched nothing,
// not even the log.
void Build(BuildRun& run, const MarbuildOptions& options, const MarbuildServices& services,
           RunLocks* locks) {
  run.Dirs.ProgramPath = ProgramDirectory(services.program_file);
  const LogPlace place = ChooseLogPlace(run.fs, options, services, /*make_folders=*/true);
  if (place.moved_from) run.LogMovedFrom = *place.moved_from;
  const std::string& log_name = place.name;
  const LogName naming = place.naming;
  run.ListWarnings = options.warnings;
  const std::string refusal = services.locks == nullptr
                                  ? std::string()
                                  : TakeRunLocks(*services.locks, run.fs, options.arguments,
                                                 LogFileName(log_name, run.fs, naming), locks);
  if (!refusal.empty()) {
    run.Reasons.push_back(refusal);
    run.BuildFailed = true;
    return;
  }
  run.BuildLog = std::make_unique<tcLog>(log_name, run.fs, *services.clock, run.console, naming);
  if (options.incremental) {
    run.Incremental = true;
    run.WriteLog(kIncrementalBuildRecord);
  }
  run.PascalCompiler = Bind(run, compiler::kPascalCompiler, services);
  run.ResourceCompiler = Bind(run, compiler::kResourceCompiler, services);

  if (!BuildAll(run, options.arguments)) run.BuildFailed = true;
}

// Like the runtime's report of an unhandled error: no verdict, no stop
// record (the log keeps its last record), no wait.
int EndOnUnhandledError(BuildRun& run, const std::exception& error, platform::ErrorOutput& errors) {
  run.ReleaseAfterUnhandledError();
  run.console.EndLine();
  run.console.WriteLine(std::string("Exception occured: ") + error.what());
  run.console.WriteLine("Program is terminated.");
  if (dynamic_cast<const platform::EDllFuncNotFound*>(&error) == nullptr) {
    run.Reasons.push_back(ActionFailureLine("unhandled error", error.what()));
  }
  run.BuildFailed = true;
  WriteReasons(run, errors);
  return kExitNotGenerated;
}

}  // namespace

int RunMarbuild(const std::vector<std::string>& args, const MarbuildServices& services) {
  platform::Console& console = *services.console;
  platform::ErrorOutput& errors = *services.errors;
  const MarbuildOptions options = ReadMarbuildOptions(args);
  std::optional<std::string> usage_error = options.error;
  if (!usage_error && !options.help && !options.version) {
    usage_error = DashedRootError(
        options, [&services](const std::string& path) { return IsDirectory(*services.fs, path); });
  }
  if (usage_error) {
    errors.WriteLine(ActionFailureLine(*usage_error, ""));
    errors.WriteLine(kHelpHint);
    return kExitUsageError;
  }
  if (options.help) {
    for (const std::string& line : HelpText(ProgramDirectory(services.program_file))) {
      console.WriteLine(line);
    }
    return kExitGenerated;
  }
  if (options.version) {
    console.WriteLine(VersionLine());
    return kExitGenerated;
  }

  if (options.check) return CheckTree(options, services);

  console.ClearScreen();
  ShowBanner(console);
  platform::Interruption* interruption = services.interruption;
  if (options.arguments.empty()) {
    ShowUsage(console);
    WaitForEnter(console, options, services);
    return AfterWait(interruption, kExitGenerated);
  }

  RunLocks locks;  // outlives the run: the stop record is written under the lock
  BuildRun run(*services.fs, console);
  run.interruption = interruption;
  try {
    Build(run, options, services, &locks);
  } catch (const std::exception& error) {
    return EndOnUnhandledError(run, error, errors);
  }
  if (run.Interrupted()) {
    // No verdict and no reasons: the one line on standard error says why.
    const int signal_number = interruption->Signal();
    if (run.BuildLog) run.WriteLog("Build interrupted by " + platform::SignalName(signal_number));
    run.Release();
    return platform::ExitCodeForSignal(signal_number);
  }
  WriteRow(console, kVerdictRow, run.BuildFailed ? "QXOrvel not generated" : "QXOrvel generated");
  run.Release();
  WriteReasons(run, errors);
  WaitForEnter(console, options, services);
  return AfterWait(interruption, run.BuildFailed ? kExitNotGenerated : kExitGenerated);
}

}  // namespace build
