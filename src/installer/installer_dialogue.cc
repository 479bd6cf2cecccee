#include "installer/installer_dialogue.h"

#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "installer/ascii_ini_file.h"
#include "installer/ask_path.h"
#include "installer/ini_file_error.h"
#include "installer/project_update.h"
#include "installer/settings_search.h"

namespace installer {
namespace {

constexpr char kInstallPrompt[] =
    "Enter the path to your QXOrvel installation (e.g. c:\\QXOrvel) : ";
constexpr char kSamplesPrompt[] = "where are the samples installed (e.g. c:\\QXOrvel\\Samples) : ";
constexpr char kOs2SettingsSection[] = "Standard Directories";
constexpr char kWin32SettingsSection[] = "Win32 Standard Directories";

enum class Outcome {
  kUpdated,
  kNotAllUpdated,
  kSettingsNotFound,
  kNoSamplesDirectory,
  kSamplesInUse,
  kNoAnswer,
  kEmptyAnswer,
  kInterrupted
};

// The answer typed at `prompt`, or the one given beforehand, shown as if typed.
std::optional<std::string> Answer(platform::Console& console, const char* prompt,
                                  const std::string* given) {
  if (given == nullptr) return AskPath(console, prompt);
  ShowPathAnswer(console, prompt, *given);
  return *given;
}

// The walk starts at "" + "/" for an empty answer, so that is the root.
bool IsDirectory(platform::FileSystem& file_system, const std::string& path) {
  platform::DirEntry entry;
  return file_system.Stat(path.empty() ? "/" : path, &entry) && entry.is_directory();
}

// Locks the samples folder into `held` for the rest of the run, so that two
// runs never rewrite one project file; false, after the line on `errors`,
// when another run holds it.
bool LockSamples(platform::Locks& locks, platform::ErrorOutput& errors, const std::string& samples,
                 std::unique_ptr<platform::HeldLock>* held) {
  const std::string folder = samples.empty() ? "/" : samples;  // as the walk reads it
  platform::LockAttempt attempt = locks.TryLockDirectory(folder);
  if (attempt.outcome != platform::LockAttempt::Outcome::kInUse) {
    *held = std::move(attempt.lock);
    return true;
  }
  std::string reason = std::string("in use by another ") + kProgramName;
  if (attempt.holder > 0) reason += " (process " + std::to_string(attempt.holder) + ")";
  errors.WriteLine(platform::ReasonLine(kProgramName, folder, reason));
  return false;
}

std::string WouldChangeLine(int files) {
  return std::to_string(files) + (files == 1 ? " project file" : " project files") +
         " would change";
}

// "3 project files updated, 1 unchanged, 0 not updated": what a run
// without questions did.
std::string SummaryLine(int updated, int unchanged, int not_updated) {
  return std::to_string(updated) + " project files updated, " + std::to_string(unchanged) +
         " unchanged, " + std::to_string(not_updated) + " not updated";
}

// The line for standard error when no settings file was found below
// `searched`, the answer as typed: quoted, so that a blank at its end shows.
std::string NotFoundLine(platform::FileSystem& file_system, const std::string& searched) {
  std::string reason = IsDirectory(file_system, searched)
                           ? std::string("no ") + kSettingsFileName + " in it or below it"
                           : std::string("no such directory");
  if (searched.front() == '~') reason += " (a \"~\" is not expanded here)";
  return platform::ReasonLine(kProgramName, "\"" + searched + "\"", reason);
}

// The dialogue up to, not including, the closing prompt.
Outcome Converse(platform::FileSystem& file_system, platform::TreeWalker& tree,
                 platform::Locks& locks, platform::Console& console, platform::ErrorOutput& errors,
                 const InstallerOptions& options,
                 std::unique_ptr<platform::HeldLock>* samples_lock) {
  const GivenAnswers* given = options.answers ? &*options.answers : nullptr;
  const auto interrupted = [&options] { return platform::IsInterrupted(options.interruption); };
  console.WriteLine("QXOrvel KPR Installer");
  console.EndLine();
  std::optional<std::string> install_path =
      Answer(console, kInstallPrompt, given ? &given->install_dir : nullptr);
  if (interrupted()) return Outcome::kInterrupted;
  if (!install_path) return Outcome::kNoAnswer;
  if (install_path->empty()) return Outcome::kEmptyAnswer;
  console.WriteLine(std::string("trying to locate ") + kSettingsFileName);
  const std::string searched = *install_path;
  const bool found = FindSettingsFile(file_system, console, *install_path, options.interruption,
                                      /*folders_only=*/given != nullptr);
  if (interrupted()) return Outcome::kInterrupted;
  if (!found) {
    console.EndLine();
    console.WriteLine("ini file not found!");
    errors.WriteLine(NotFoundLine(file_system, searched));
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

  const std::optional<std::string> samples_path =
      Answer(console, kSamplesPrompt, given ? &given->samples_dir : nullptr);
  if (interrupted()) return Outcome::kInterrupted;
  if (!samples_path) return Outcome::kNoAnswer;
  if (samples_path->empty()) return Outcome::kEmptyAnswer;
  // A mistyped folder would otherwise end as an update that found nothing.
  if (!IsDirectory(file_system, *samples_path)) {
    errors.WriteLine(platform::ReasonLine(kProgramName, *samples_path, "no such directory"));
    return Outcome::kNoSamplesDirectory;
  }
  if (!LockSamples(locks, errors, *samples_path, samples_lock)) return Outcome::kSamplesInUse;
  ProjectWalk walk{console, errors, directories, {}};
  walk.options.dry_run = options.dry_run;
  walk.options.wait_after_error = given == nullptr;
  walk.options.interruption = options.interruption;
  const int changed = UpdateProjectTree(tree, walk, *samples_path);
  if (interrupted()) return Outcome::kInterrupted;
  if (options.dry_run) {
    console.WriteLine(WouldChangeLine(changed));
  } else if (given != nullptr) {
    console.WriteLine(
        SummaryLine(changed, walk.visited - changed - walk.not_updated, walk.not_updated));
  }
  return walk.all_updated ? Outcome::kUpdated : Outcome::kNotAllUpdated;
}

void ReportUnhandledError(platform::Console& console, const std::exception& error) {
  console.WriteLine(std::string("Exception occured: ") + error.what());
  console.WriteLine("Program is terminated.");
}

}  // namespace

int RunInstaller(platform::FileSystem& file_system, platform::TreeWalker& tree,
                 platform::Locks& locks, platform::Console& console, platform::ErrorOutput& errors,
                 const InstallerOptions& options) {
  int exit_code = kExitFailed;
  std::string error_line;  // written once the terminal has its own colour back
  std::unique_ptr<platform::HeldLock> samples_lock;  // held up to the closing prompt's end
  try {
    const Outcome outcome =
        Converse(file_system, tree, locks, console, errors, options, &samples_lock);
    if (outcome == Outcome::kInterrupted) {
      exit_code = platform::ExitCodeForSignal(options.interruption->Signal());
    } else if (outcome == Outcome::kNoAnswer) {
      // Taken as an empty answer, a closed input would search and rewrite from "/".
      console.EndLine();
      console.WriteLine("end of input: nothing changed");
    } else if (outcome == Outcome::kEmptyAnswer) {
      // It would stand for the root of the file system.
      error_line = platform::ReasonLine(kProgramName, "empty answer", "nothing changed");
    } else {
      exit_code = outcome == Outcome::kUpdated ? kExitDone : kExitFailed;
      // Nobody was asked anything, so nobody needs to read the page before it goes.
      if (!options.answers) {
        console.Write("Press [RETURN] to end program");
        std::string ignored;
        console.ReadLine(&ignored);
        if (platform::IsInterrupted(options.interruption)) {
          exit_code = platform::ExitCodeForSignal(options.interruption->Signal());
        }
      }
    }
  } catch (const EIniFileError& error) {
    ReportUnhandledError(console, error);
    if (!error.file_name().empty()) {
      error_line = platform::ReasonLine(kProgramName, error.file_name(), error.reason());
    }
    exit_code = kExitFailed;
  } catch (const std::exception& error) {
    ReportUnhandledError(console, error);
    exit_code = kExitFailed;
  }
  console.SetColor(platform::Color::kDefault);
  if (!error_line.empty()) errors.WriteLine(error_line);
  return exit_code;
}

}  // namespace installer
