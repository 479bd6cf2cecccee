// kprinstaller: points the sample project files at the user's installation.
#include <memory>

#include "installer/installer_dialogue.h"
#include "platform/posix_file_system.h"
#include "platform/standard_console.h"

int main() {
  platform::PosixFileSystem file_system;
  std::unique_ptr<platform::Console> console = platform::MakeStandardConsole();
  return installer::RunInstaller(file_system, *console);
}
