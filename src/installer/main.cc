// kprinstaller: points the sample project files at the user's installation.
#include <memory>
#include <string>
#include <vector>

#include "installer/kprinstaller.h"
#include "platform/error_output.h"
#include "platform/interruption.h"
#include "platform/posix_file_system.h"
#include "platform/posix_locks.h"
#include "platform/posix_tree_walker.h"
#include "platform/process.h"
#include "platform/standard_console.h"

int main(int argc, char** argv) {
  // Before any thread: see the function.
  platform::ReserveDescriptorTable();
  // First of all: every thread made later inherits the blocked signals.
  platform::SignalInterruption interruption;
  int exit_code = 0;
  {
    platform::PosixFileSystem file_system(&interruption);
    platform::PosixTreeWalker tree(file_system);
    std::unique_ptr<platform::Console> console = platform::MakeStandardConsole(&interruption);
    platform::StandardErrorOutput errors;
    platform::PosixLocks locks(file_system);
    const std::vector<std::string> args(argv + 1, argv + argc);
    exit_code =
        installer::RunKprinstaller(args, file_system, tree, locks, *console, errors, &interruption);
  }
  if (interruption.Interrupted()) interruption.EndProcess("kprinstaller");
  return exit_code;
}
