#include "installer/installer_dialogue.h"

#include <exception>
#include <optional>
#include <string>

#include "installer/ascii_ini_file.h"
#include "installer/ask_path.h"
#include "installer/project_update.h"
#include "installer/settings_search.h"

namespace installer {
namespace {

constexpr char kInstallPrompt[] =
    "Enter the path to your QXOrvel installation (e.g. c:\\QXOrvel) : ";
constexpr char kSamplesPrompt[] = "where are the samples installed (e.g. c:\\QXOrvel\\Samples) : ";
constexpr char kOs2SettingsSection[] = "Standard Directories";
constexpr char kWin32SettingsSection[] = "Win32 Standard Directories";

enum class Outcome { kUpdated, kSettingsNotFound, kNoAnswer };

// The dialogue up to, not including, the closing prompt.
Outcome Converse(platform::FileSystem& file_system, platform::Console& console) {
  console.WriteLine("QXOrvel KPR Installer");
  console.EndLine();
  std::optional<std::string> install_path = AskPath(console, kInstallPrompt);
  if (!install_path) return Outcome::kNoAnswer;
  console.WriteLine(std::string("trying to locate ") + kSettingsFileName);
  if (!FindSettingsFile(file_system, console, *install_path)) {
    console.EndLine();
    console.WriteLine("ini file not found!");
    return Outcome::kSettingsNotFound;
  }
  console.EndLine();
  console.WriteLine("found " + *install_path);

  // Only read: a read-only settings file is fine.
  TAsciiIniFile settings(file_system, *install_path, IniAccess::kReadOnly);
  console.WriteLine("trying to read standard directories");
  StandardDirectories directories;
  settings.ReadSectionValues(kOs2SettingsSection, &directories.os2);
  settings.ReadSectionValues(kWin32SettingsSection, &directories.win32);
  console.EndLine();

  const std::optional<std::string> samples_path = AskPath(console, kSamplesPrompt);
  if (!samples_path) return Outcome::kNoAnswer;
  UpdateProjectTree(file_system, console, *samples_path, directories);
  return Outcome::kUpdated;
}

}  // namespace

int RunInstaller(platform::FileSystem& file_system, platform::Console& console) {
  int exit_code = kExitFailed;
  try {
    const Outcome outcome = Converse(file_system, console);
    if (outcome == Outcome::kNoAnswer) {
      // Taken as an empty answer, a closed input would search and rewrite from "/".
      console.EndLine();
      console.WriteLine("end of input: nothing changed");
    } else {
      exit_code = outcome == Outcome::kUpdated ? kExitDone : kExitFailed;
      console.Write("Press [RETURN] to end program");
      std::string ignored;
      console.ReadLine(&ignored);
    }
  } catch (const std::exception& error) {
    console.WriteLine(std::string("Exception occured: ") + error.what());
    console.WriteLine("Program is terminated.");
    exit_code = kExitFailed;
  }
  console.SetColor(platform::Color::kDefault);
  return exit_code;
}

}  // namespace installer
