#include "build/marbuild.h"

#include <exception>
#include <memory>

#include "build/build_run.h"
#include "build/build_sequence.h"
#include "build/console_page.h"
#include "build/parameters.h"
#include "compiler/compiler_binding.h"

namespace build {

namespace {

void WaitForEnter(platform::Console& console) {
  std::string ignored;
  console.ReadLine(&ignored);  // end of input ends the wait as well
}

// Makes the log and the two bindings, in this order, and runs the build.
void Build(BuildRun& run, const std::vector<std::string>& args, const MarbuildServices& services) {
  run.Dirs.ProgramPath = ProgramDirectory(services.program_file);
  run.BuildLog = std::make_unique<tcLog>(run.Dirs.ProgramPath + "Marbuild", run.fs, *services.clock,
                                         run.console);
  run.PascalCompiler = std::make_unique<compiler::tcCompiler>(
      compiler::kPascalCompiler, *services.modules, run.Dirs.ProgramPath, run.console);
  run.ResourceCompiler = std::make_unique<compiler::tcCompiler>(
      compiler::kResourceCompiler, *services.modules, run.Dirs.ProgramPath, run.console);

  if (!BuildAll(run, args)) run.BuildFailed = true;
}

}  // namespace

int RunMarbuild(const std::vector<std::string>& args, const MarbuildServices& services) {
  platform::Console& console = *services.console;
  console.ClearScreen();
  ShowBanner(console);
  if (args.empty()) {
    ShowUsage(console);
    WaitForEnter(console);
    return kExitGenerated;
  }

  BuildRun run(*services.fs, console);
  try {
    Build(run, args, services);
  } catch (const std::exception& error) {
    // Like the runtime's report of an unhandled error: no verdict, no stop
    // record (the log keeps its last record), no wait.
    run.ReleaseAfterUnhandledError();
    console.EndLine();
    console.WriteLine(std::string("Exception occured: ") + error.what());
    console.WriteLine("Program is terminated.");
    return kExitNotGenerated;
  }
  WriteRow(console, kVerdictRow, run.BuildFailed ? "QXOrvel not generated" : "QXOrvel generated");
  run.Release();
  WaitForEnter(console);
  return run.BuildFailed ? kExitNotGenerated : kExitGenerated;
}

}  // namespace build
