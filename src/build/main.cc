#include <memory>
#include <string>
#include <vector>

#include "build/marbuild.h"
#include "platform/dl_module_loader.h"
#include "platform/error_output.h"
#include "platform/interruption.h"
#include "platform/posix_file_system.h"
#include "platform/posix_locks.h"
#include "platform/process.h"
#include "platform/standard_console.h"
#include "platform/system_clock.h"

int main(int argc, char** argv) {
  // Before any thread: see the function.
  platform::ReserveDescriptorTable();
  // First of all: every thread made later inherits the blocked signals.
  platform::SignalInterruption interruption;

  int exit_code = 0;
  {
    platform::PosixFileSystem fs(&interruption);
    std::unique_ptr<platform::Console> console = platform::MakeStandardConsole(&interruption);
    platform::SystemClock clock;
    platform::DlModuleLoader modules(fs);
    platform::PosixLocks locks(fs);
    platform::StandardErrorOutput errors;

    build::MarbuildServices services;
    services.fs = &fs;
    services.console = console.get();
    services.clock = &clock;
    services.modules = &modules;
    services.locks = &locks;
    services.errors = &errors;
    services.interruption = &interruption;
    services.program_file = platform::ExecutablePath();

    const std::vector<std::string> args(argv + 1, argv + argc);
    exit_code = build::RunMarbuild(args, services);
  }
  // The console is gone, so the terminal has its colour back.
  if (interruption.Interrupted()) interruption.EndProcess("marbuild");
  return exit_code;
}
