#include "installer/kprinstaller.h"

#include <string>
#include <utility>

#include "platform/command_line.h"

namespace installer {
namespace {

constexpr char kHelp[] = "--help";
constexpr char kShortHelp[] = "-h";
constexpr char kVersion[] = "--version";
constexpr char kDryRun[] = "--dry-run";

// `error` goes without the program name, which RunKprinstaller puts in front. The options keep
// their defaults, whatever was read before the error.
InstallerCommand UsageError(std::string error) {
  InstallerCommand command;
  command.action = InstallerCommand::Action::kUsageError;
  command.error = std::move(error);
  return command;
}

}  // namespace

InstallerCommand ReadInstallerCommand(const std::vector<std::string>& args) {
  const platform::CommandLine line =
      platform::ReadCommandLine(args, {{kHelp}, {kShortHelp}, {kVersion}, {kDryRun}});
  if (line.error) return UsageError(*line.error);
  InstallerCommand command;
  if (line.Has(kHelp) || line.Has(kShortHelp)) {
    command.action = InstallerCommand::Action::kHelp;
    return command;
  }
  if (line.Has(kVersion)) {
    command.action = InstallerCommand::Action::kVersion;
    return command;
  }
  if (line.operands.size() == 1) {
    return UsageError("missing SAMPLES-DIR (give both folders or neither)");
  }
  if (line.operands.size() > 2) return UsageError("unexpected argument " + line.operands[2]);
  command.options.dry_run = line.Has(kDryRun);
  command.folders_after_dash_dash = line.operands_before_end == 0;
  if (line.operands.size() == 2) {
    command.options.answers = GivenAnswers{line.operands[0], line.operands[1]};
  }
  return command;
}

const std::vector<std::string>& UsageText() {
  static const std::vector<std::string> kText = {
      "Usage: kprinstaller [--dry-run] [INSTALL-DIR SAMPLES-DIR]",
      "Set the directories of the QXOrvel sample projects to those of an installation.",
      "",
      "Without folders it asks for them. It finds ORVEL.INI below INSTALL-DIR and",
      "rewrites the sections \"Directories OS/2\" and \"Directories Win32\" of every",
      "*.KPR project file below SAMPLES-DIR. With both folders given it asks nothing",
      "and does not wait for Enter at the end.",
      "",
      "Options:",
      "  --dry-run   change no file: show each project file that would change as a",
      "              unified diff, then how many would change",
      "  -h, --help  show this text and exit",
      "  --version   show the version and exit",
      "  --          end of the options (for a folder that begins with \"-\")",
      "",
      "Options may stand before, between or after the folders. An empty answer",
      "changes nothing. With both folders given, the run ends with a line that",
      "counts the project files updated, unchanged and not updated.",
      "",
      "Exit codes:",
      "  0  the project files were updated (with --dry-run: checked)",
      "  1  ORVEL.INI not found, no such samples folder, end of input or an empty",
      "     answer at a question, a project file left as it was (named on standard",
      "     error with the reason), or an error that ended the run",
      "     (\"Program is terminated.\")",
      "  2  usage error: an unknown option, or one folder without the other",
      "  128+N  ended by signal N (SIGINT, SIGTERM or SIGHUP) after its cleanup",
  };
  return kText;
}

int RunKprinstaller(const std::vector<std::string>& args, platform::FileSystem& file_system,
                    platform::TreeWalker& tree, platform::Locks& locks, platform::Console& console,
                    platform::ErrorOutput& errors, const platform::Interruption* interruption) {
  InstallerCommand command = ReadInstallerCommand(args);
  command.options.interruption = interruption;
  // "-n", "-v": an option of another tool, not a folder.
  if (command.action == InstallerCommand::Action::kRun && command.options.answers &&
      !command.folders_after_dash_dash) {
    const std::string& first = command.options.answers->install_dir;
    platform::DirEntry entry;
    if (first.size() > 1 && first[0] == '-' &&
        !(file_system.Stat(first, &entry) && entry.is_directory())) {
      command = UsageError("unknown option " + first);
    }
  }
  switch (command.action) {
    case InstallerCommand::Action::kHelp:
      for (const std::string& line : UsageText()) console.WriteLine(line);
      return kExitDone;
    case InstallerCommand::Action::kVersion:
      console.WriteLine(kVersionLine);
      return kExitDone;
    case InstallerCommand::Action::kUsageError:
      errors.WriteLine(platform::ReasonLine(kProgramName, command.error, ""));
      errors.WriteLine(std::string("Try '") + kProgramName + " --help' for more information.");
      return kExitUsage;
    case InstallerCommand::Action::kRun:
      break;
  }
  return RunInstaller(file_system, tree, locks, console, errors, command.options);
}

}  // namespace installer
