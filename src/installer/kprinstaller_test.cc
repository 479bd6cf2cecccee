#include "installer/kprinstaller.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/memory_console.h"
#include "support/memory_error_output.h"
#include "support/memory_file_system.h"
#include "support/memory_locks.h"
#include "support/memory_tree_walker.h"

namespace installer {
namespace {

using Action = InstallerCommand::Action;
using Strings = std::vector<std::string>;

TEST(ReadInstallerCommandTest, ActionsOptionsAndFolders) {
  const struct {
    Strings args;
    Action action;
    bool dry_run;
    std::optional<std::pair<std::string, std::string>> answers;
    std::string error;
  } cases[] = {
      {{}, Action::kRun, false, std::nullopt, ""},
      {{"--dry-run"}, Action::kRun, true, std::nullopt, ""},
      {{"/inst", "/samples"}, Action::kRun, false, {{"/inst", "/samples"}}, ""},
      {{"--dry-run", "/inst", "/samples"}, Action::kRun, true, {{"/inst", "/samples"}}, ""},
      {{"--", "--inst", "-s"}, Action::kRun, false, {{"--inst", "-s"}}, ""},
      {{"-h"}, Action::kHelp, false, std::nullopt, ""},
      {{"--help"}, Action::kHelp, false, std::nullopt, ""},
      {{"--version", "--help"}, Action::kHelp, false, std::nullopt, ""},
      {{"--help", "/one"}, Action::kHelp, false, std::nullopt, ""},
      {{"--version"}, Action::kVersion, false, std::nullopt, ""},
      {{"--x"}, Action::kUsageError, false, std::nullopt, "unknown option --x"},
      {{"--dry-run", "--help=1"},
       Action::kUsageError,
       false,
       std::nullopt,
       "option --help takes no value"},
      {{"/inst"},
       Action::kUsageError,
       false,
       std::nullopt,
       "missing SAMPLES-DIR (give both folders or neither)"},
      {{"--dry-run", "-x"},
       Action::kUsageError,
       false,
       std::nullopt,
       "missing SAMPLES-DIR (give both folders or neither)"},
      {{"/a", "/b", "/c"}, Action::kUsageError, false, std::nullopt, "unexpected argument /c"},
      // Options stand anywhere; after "--" they are folder names.
      {{"/inst", "--dry-run", "/samples"}, Action::kRun, true, {{"/inst", "/samples"}}, ""},
      {{"/inst", "/samples", "--dry-run"}, Action::kRun, true, {{"/inst", "/samples"}}, ""},
      {{"/inst", "--", "--dry-run"}, Action::kRun, false, {{"/inst", "--dry-run"}}, ""},
      {{"/inst", "/samples", "--help"}, Action::kHelp, false, std::nullopt, ""},
      {{"/inst", "/samples", "--dry"},
       Action::kUsageError,
       false,
       std::nullopt,
       "unknown option --dry"},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const std::string& arg : c.args) shown += "[" + arg + "]";
    SCOPED_TRACE(shown);
    const InstallerCommand command = ReadInstallerCommand(c.args);
    EXPECT_EQ(command.action, c.action);
    EXPECT_EQ(command.error, c.error);
    if (c.action != Action::kRun) continue;
    EXPECT_EQ(command.options.dry_run, c.dry_run);
    ASSERT_EQ(command.options.answers.has_value(), c.answers.has_value());
    if (c.answers) {
      EXPECT_EQ(command.options.answers->install_dir, c.answers->first);
      EXPECT_EQ(command.options.answers->samples_dir, c.answers->second);
    }
  }
}

// Help, version and usage errors end at once: nothing read from the keyboard,
// no file looked at, and each text on its own stream.
TEST(RunKprinstallerTest, HelpVersionAndUsageErrorsEndAtOnce) {
  // The expected help comes from UsageText itself: this test checks where the text goes, the next
  // one what it says.
  std::string help;
  for (const std::string& line : UsageText()) help += line + "\n";
  const std::string try_help = "Try 'kprinstaller --help' for more information.";
  const struct {
    Strings args;
    int exit_code;
    std::string written;
    Strings errors;
  } cases[] = {
      {{"--help"}, kExitDone, help, {}},
      {{"-h", "/a", "/b"}, kExitDone, help, {}},
      {{"--version"}, kExitDone, "kprinstaller (QXOrvel) 1.0\n", {}},
      {{"--x"}, kExitUsage, "", {"kprinstaller: unknown option --x", try_help}},
      {{"/a"},
       kExitUsage,
       "",
       {"kprinstaller: missing SAMPLES-DIR (give both folders or neither)", try_help}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front());
    test_support::MemoryFileSystem fs;
    // A run with /a and /b would find both an installation and a project here, so a dialogue
    // started by mistake shows in the checks below.
    fs.AddFile("/a/ORVEL.INI", "[Standard Directories]\r\nLibrary=/l\r\n");
    fs.AddFile("/b/p.kpr", "[Directories OS/2]\r\n");
    // Drops what the setup itself may have recorded, so that the list checked below holds just
    // what the program did.
    fs.ClearOperations();
    test_support::MemoryConsole console(25, 200);
    console.AddInput("/a");
    test_support::MemoryErrorOutput errors;
    test_support::MemoryTreeWalker tree(fs);
    test_support::MemoryLocks locks(fs, 100);
    EXPECT_EQ(RunKprinstaller(c.args, fs, tree, locks, console, errors), c.exit_code);
    EXPECT_EQ(console.written(), c.written);
    EXPECT_EQ(console.transcript(), c.written);  // no colour, no read
    EXPECT_EQ(errors.lines(), c.errors);
    EXPECT_TRUE(fs.operations().empty());
    EXPECT_EQ(fs.Contents("/b/p.kpr"), "[Directories OS/2]\r\n");
  }
}

TEST(RunKprinstallerTest, UsageTextNamesTheArgumentsOptionsAndExitCodes) {
  std::string help;
  for (const std::string& line : UsageText()) help += line + "\n";
  // The spaces around the digits match the exit code column and not a digit inside other text,
  // such as the one in "OS/2".
  for (const char* part : {"Usage: kprinstaller [--dry-run] [INSTALL-DIR SAMPLES-DIR]", "--dry-run",
                           "-h, --help", "--version", "Exit codes:", "  0  ", "  1  ", "  2  "}) {
    EXPECT_NE(help.find(part), std::string::npos) << part;
  }
  for (const std::string& line : UsageText()) EXPECT_LE(line.size(), 80u) << line;
}

TEST(RunKprinstallerTest, FoldersOnTheCommandLineRunTheDialogueWithoutReading) {
  test_support::MemoryFileSystem fs;
  fs.AddFile("/inst/ORVEL.INI", "[Standard Directories]\r\nLibrary=/l\r\n");
  fs.AddFile("/s/p.kpr", "[Directories OS/2]\r\n");
  test_support::MemoryConsole console(25, 200);
  test_support::MemoryErrorOutput errors;
  test_support::MemoryTreeWalker tree(fs);
  test_support::MemoryLocks locks(fs, 100);
  EXPECT_EQ(RunKprinstaller({"/inst", "/s"}, fs, tree, locks, console, errors), kExitDone);
  // Zero reads covers both the questions and the wait for Enter at the end.
  EXPECT_EQ(console.read_calls(), 0);
  // Library from the installation's "Standard Directories" arrives in the project's OS/2 section;
  // no Win32 section appears.
  EXPECT_EQ(fs.Contents("/s/p.kpr"), "[Directories OS/2]\r\n\r\nLibrary=/l\r\n\r\n");
  EXPECT_TRUE(errors.lines().empty());
}

}  // namespace
}  // namespace installer
