#include "build/marbuild.h"

#include <exception>

#include "build/build_sequence.h"
#include "build/build_state.h"
#include "build/console_page.h"
#include "build/parameters.h"
#include "compiler/compiler_binding.h"

namespace build {

namespace {

void WaitForEnter(platform::Console& console) {
  std::string ignored;
  console.ReadLine(&ignored);  // end of input ends the wait as well
}

int Run(const std::vector<std::string>& args, const MarbuildServices& services) {
  platform::Console& console = *services.console;
  console.ClearScreen();
  ShowBanner(console);
  if (args.empty()) {
    ShowUsage(console);
    WaitForEnter(console);
    return kExitGenerated;
  }

  BuildFailed = false;
  Dirs.ProgramPath = ProgramDirectory(services.program_file);
  BuildLog = new tcLog(Dirs.ProgramPath + "Marbuild", *services.fs, *services.clock, console);
  PascalCompiler = new compiler::tcCompiler(compiler::kPascalCompiler, *services.modules,
                                            Dirs.ProgramPath, console);
  ResourceCompiler = new compiler::tcCompiler(compiler::kResourceCompiler, *services.modules,
                                              Dirs.ProgramPath, console);

  if (!BuildAll(args)) BuildFailed = true;
  WriteRow(console, kVerdictRow, BuildFailed ? "QXOrvel not generated" : "QXOrvel generated");

  delete ResourceCompiler;
  ResourceCompiler = nullptr;
  delete PascalCompiler;
  PascalCompiler = nullptr;
  delete BuildLog;
  BuildLog = nullptr;

  WaitForEnter(console);
  return BuildFailed ? kExitNotGenerated : kExitGenerated;
}

}  // namespace

int RunMarbuild(const std::vector<std::string>& args, const MarbuildServices& services) {
  Env.fs = services.fs;
  Env.console = services.console;
  try {
    return Run(args, services);
  } catch (const std::exception& error) {
    // Like the runtime's report of an unhandled error: no verdict, nothing
    // released (the log keeps its last record), no wait.
    services.console->EndLine();
    services.console->WriteLine(std::string("Exception occured: ") + error.what());
    services.console->WriteLine("Program is terminated.");
    return kExitNotGenerated;
  }
}

}  // namespace build
