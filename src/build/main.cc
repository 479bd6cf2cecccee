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
#include "platform/win32_toolchain_layout.h"

// The toolchain cache of the build tree (make toolchain), which the Pascal
// library built here searches last.
#ifndef QX_BUILT_TOOLCHAIN_CACHE
#define QX_BUILT_TOOLCHAIN_CACHE ""
#endif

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
    services.input_is_terminal = platform::StandardInputIsTerminal();
    services.can_create_in = platform::CanCreateFilesIn;
    services.state_home = platform::StateHomeDirectory();
    services.fpc_setting = platform::EnvironmentValue("QXKPD_FPC");
    services.search_path = platform::EnvironmentValue("PATH");
    services.win32_toolchain_setting =
        platform::EnvironmentValue(platform::kWin32ToolchainVariable);
    services.built_toolchain_cache = QX_BUILT_TOOLCHAIN_CACHE;

    const std::vector<std::string> args(argv + 1, argv + argc);
    exit_code = build::RunMarbuild(args, services);
  }
  // The console is gone, so the terminal has its colour back.
  if (interruption.Interrupted()) interruption.EndProcess("marbuild");
  return exit_code;
}
