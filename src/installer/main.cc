// kprinstaller: points the sample project files at the user's installation.
#include <memory>
#include <string>
#include <vector>

#include "installer/kprinstaller.h"
#include "platform/error_output.h"
#include "platform/posix_file_system.h"
#include "platform/posix_tree_walker.h"
#include "platform/standard_console.h"

int main(int argc, char** argv) {
  platform::PosixFileSystem file_system;
  platform::PosixTreeWalker tree(file_system);
  std::unique_ptr<platform::Console> console = platform::MakeStandardConsole();
  platform::StandardErrorOutput errors;
  const std::vector<std::string> args(argv + 1, argv + argc);
  return installer::RunKprinstaller(args, file_system, tree, *console, errors);
}
