#include <memory>
#include <string>
#include <vector>

#include "build/marbuild.h"
#include "platform/dl_module_loader.h"
#include "platform/error_output.h"
#include "platform/posix_file_system.h"
#include "platform/process.h"
#include "platform/standard_console.h"
#include "platform/system_clock.h"

int main(int argc, char** argv) {
  platform::PosixFileSystem fs;
  std::unique_ptr<platform::Console> console = platform::MakeStandardConsole();
  platform::SystemClock clock;
  platform::DlModuleLoader modules(fs);
  platform::StandardErrorOutput errors;

  build::MarbuildServices services;
  services.fs = &fs;
  services.console = console.get();
  services.clock = &clock;
  services.modules = &modules;
  services.errors = &errors;
  services.program_file = platform::ExecutablePath();

  const std::vector<std::string> args(argv + 1, argv + argc);
  return build::RunMarbuild(args, services);
}
