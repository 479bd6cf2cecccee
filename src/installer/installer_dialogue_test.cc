#include "installer/installer_dialogue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/memory_console.h"
#include "support/memory_file_system.h"

namespace installer {
namespace {

using platform::Color;
using Strings = std::vector<std::string>;

constexpr char kInstallPrompt[] =
    "Enter the path to your QXOrvel installation (e.g. c:\\QXOrvel) : ";
constexpr char kSamplesPrompt[] = "where are the samples installed (e.g. c:\\QXOrvel\\Samples) : ";
constexpr char kSettings[] =
    "[Standard Directories]\r\nLibrary = /q/lib\r\n"
    "[Win32 Standard Directories]\r\nLibrary = /q/w32\r\n";
constexpr char kProject[] = "[Directories OS/2]\r\nLibrary=old\r\nLastEditDir=/old\r\n";
constexpr char kUpdated[] =
    "[Directories OS/2]\r\n\r\nLibrary=/q/lib\r\n\r\n"
    "[Directories Win32]\r\n\r\nLibrary=/q/w32\r\n\r\n";

class InstallerDialogueTest : public testing::Test {
 protected:
  InstallerDialogueTest() { console_.set_echo_input(false); }

  int Run(const Strings& answers) {
    for (const std::string& answer : answers) console_.AddInput(answer);
    fs_.ClearOperations();
    return RunInstaller(fs_, console_);
  }

  test_support::MemoryFileSystem fs_;
  test_support::MemoryConsole console_{50, 200};
};

TEST_F(InstallerDialogueTest, WholeRunUpdatesTheProjectsAndEndsWithTheClosingPrompt) {
  fs_.AddFile("/inst/ORVEL.INI", kSettings);
  fs_.AddFile("/samples/demo.kpr", kProject);
  EXPECT_EQ(Run({"/inst", "/samples", ""}), kExitDone);
  EXPECT_EQ(console_.written(), std::string("QXOrvel KPR Installer\n\n") + kInstallPrompt +
                                    "trying to locate ORVEL.INI\n"
                                    "\n"
                                    "found /inst/ORVEL.INI\n"
                                    "trying to read standard directories\n"
                                    "\n" +
                                    kSamplesPrompt +
                                    "proceeding /samples/demo.kpr\n"
                                    "Press [RETURN] to end program");
  EXPECT_EQ(fs_.Contents("/samples/demo.kpr"), kUpdated);
  EXPECT_EQ(fs_.Contents("/inst/ORVEL.INI"), kSettings);
  EXPECT_EQ(fs_.operations(), Strings{"ReplaceFile /samples/demo.kpr"});
  EXPECT_EQ(console_.pending_input(), 0u);
}

TEST_F(InstallerDialogueTest, BannerInTheConsoleColourThenColoursAndDefaultAtTheEnd) {
  fs_.AddFile("/inst/ORVEL.INI", kSettings);
  Run({"/inst", "/samples", ""});
  const std::string& transcript = console_.transcript();
  EXPECT_EQ(transcript.rfind("QXOrvel KPR Installer\n\n[color white]", 0), 0u) << transcript;
  int found_rows = 0;
  for (int row = 1; row <= console_.rows(); ++row) {
    if (console_.Row(row).rfind("found ", 0) != 0) continue;
    ++found_rows;
    EXPECT_EQ(console_.ColorAt(1, row), Color::kWhite);
    EXPECT_EQ(console_.ColorAt(7, row), Color::kWhite);
  }
  EXPECT_EQ(found_rows, 1);
  EXPECT_EQ(console_.ColorAt(1, 1), Color::kDefault);  // the banner
  ASSERT_FALSE(console_.color_changes().empty());
  EXPECT_EQ(console_.color_changes().back(), Color::kDefault);
}

TEST_F(InstallerDialogueTest, SettingsFoundBelowShowsStatusLinesOverwritingEachOther) {
  fs_.AddFile("/inst/a/b/Orvel.ini", kSettings);
  Run({"/inst", "/samples", ""});
  const std::string& transcript = console_.transcript();
  EXPECT_NE(
      transcript.find("trying to locate ORVEL.INI\n"
                      "[color white]searching [color light red]/inst/.[color white][eol][cr]"),
      std::string::npos)
      << transcript;
  EXPECT_NE(transcript.find("searching [color light red]/inst/a/b[color white][eol][cr]\n"
                            "found /inst/a/b/Orvel.ini\n"),
            std::string::npos)
      << transcript;
}

TEST_F(InstallerDialogueTest, SettingsNotFoundSkipsTheSecondQuestion) {
  fs_.AddFile("/samples/demo.kpr", kProject);
  EXPECT_EQ(Run({"/inst", "/samples"}), kExitFailed);
  EXPECT_EQ(console_.written(), std::string("QXOrvel KPR Installer\n\n") + kInstallPrompt +
                                    "trying to locate ORVEL.INI\n"
                                    "\n"
                                    "ini file not found!\n"
                                    "Press [RETURN] to end program");
  EXPECT_EQ(console_.read_calls(), 2);  // the path and the closing prompt
  EXPECT_EQ(fs_.Contents("/samples/demo.kpr"), kProject);
  EXPECT_TRUE(fs_.operations().empty());
}

TEST_F(InstallerDialogueTest, EndOfInputAtTheFirstQuestionChangesNothing) {
  fs_.AddFile("/ORVEL.INI", kSettings);
  fs_.AddFile("/demo.kpr", kProject);
  EXPECT_EQ(Run({}), kExitFailed);
  EXPECT_EQ(console_.written(), std::string("QXOrvel KPR Installer\n\n") + kInstallPrompt +
                                    "\nend of input: nothing changed\n");
  EXPECT_EQ(fs_.Contents("/demo.kpr"), kProject);
  EXPECT_TRUE(fs_.operations().empty());
  EXPECT_EQ(console_.color_changes().back(), Color::kDefault);
}

TEST_F(InstallerDialogueTest, EndOfInputAtTheSecondQuestionChangesNothing) {
  fs_.AddFile("/inst/ORVEL.INI", kSettings);
  fs_.AddFile("/demo.kpr", kProject);
  EXPECT_EQ(Run({"/inst"}), kExitFailed);
  const std::string& written = console_.written();
  const std::string tail = std::string(kSamplesPrompt) + "\nend of input: nothing changed\n";
  ASSERT_GE(written.size(), tail.size());
  EXPECT_EQ(written.substr(written.size() - tail.size()), tail);
  EXPECT_EQ(fs_.Contents("/demo.kpr"), kProject);
  EXPECT_TRUE(fs_.operations().empty());
}

TEST_F(InstallerDialogueTest, EmptyAnswerSearchesFromTheRoot) {
  fs_.AddFile("/ORVEL.INI", kSettings);
  fs_.AddFile("/samples/demo.kpr", kProject);
  EXPECT_EQ(Run({"", "/samples", ""}), kExitDone);
  EXPECT_NE(console_.written().find("found /ORVEL.INI\n"), std::string::npos);
  EXPECT_EQ(fs_.Contents("/samples/demo.kpr"), kUpdated);
}

TEST_F(InstallerDialogueTest, ReadOnlySettingsFileIsReadAsUsual) {
  fs_.AddFile("/inst/ORVEL.INI", kSettings, /*read_only=*/true);
  fs_.AddFile("/samples/demo.kpr", kProject);
  EXPECT_EQ(Run({"/inst", "/samples", ""}), kExitDone);
  EXPECT_EQ(fs_.Contents("/samples/demo.kpr"), kUpdated);
}

TEST_F(InstallerDialogueTest, SettingsSectionsMatchedWithoutRegardToCase) {
  fs_.AddFile("/inst/ORVEL.INI",
              "[STANDARD directories]\r\nLibrary = /q/lib\r\n"
              "[win32 standard DIRECTORIES]\r\nLibrary = /q/w32\r\n");
  fs_.AddFile("/samples/demo.kpr", kProject);
  EXPECT_EQ(Run({"/inst", "/samples", ""}), kExitDone);
  EXPECT_EQ(fs_.Contents("/samples/demo.kpr"), kUpdated);
}

TEST_F(InstallerDialogueTest, SettingsWithoutEitherSectionStillWalksTheSamples) {
  fs_.AddFile("/inst/ORVEL.INI", "[Other]\r\nLibrary=/x\r\n");
  fs_.AddFile("/samples/plain.kpr", "[Directories OS/2]\r\nLibrary = old\r\n");
  fs_.AddFile("/samples/edited.kpr", "[Directories Win32]\r\nLastEditDir = old\r\nA=1\r\n");
  EXPECT_EQ(Run({"/inst", "/samples", ""}), kExitDone);
  EXPECT_NE(console_.written().find("proceeding /samples/plain.kpr\n"), std::string::npos);
  EXPECT_EQ(fs_.Contents("/samples/plain.kpr"), "[Directories OS/2]\r\nLibrary = old\r\n");
  EXPECT_EQ(fs_.Contents("/samples/edited.kpr"), "[Directories Win32]\r\n\r\nA=1\r\n\r\n");
  EXPECT_EQ(fs_.operations(), Strings{"ReplaceFile /samples/edited.kpr"});
}

TEST_F(InstallerDialogueTest, ReadOnlyProjectFileEndsTheRunWithTheErrorReport) {
  fs_.AddFile("/inst/ORVEL.INI", kSettings);
  fs_.AddFile("/samples/a.kpr", kProject);
  fs_.AddFile("/samples/b.kpr", kProject, /*read_only=*/true);
  fs_.AddFile("/samples/c.kpr", kProject);
  EXPECT_EQ(Run({"/inst", "/samples", ""}), kExitFailed);
  const std::string& written = console_.written();
  const std::string tail =
      "proceeding /samples/a.kpr\n"
      "proceeding /samples/b.kpr\n"
      "Exception occured: Cannot open ini-file.\n"
      "Program is terminated.\n";
  ASSERT_GE(written.size(), tail.size());
  EXPECT_EQ(written.substr(written.size() - tail.size()), tail);
  EXPECT_EQ(console_.pending_input(), 1u);  // no closing prompt
  EXPECT_EQ(fs_.Contents("/samples/a.kpr"), kUpdated);
  EXPECT_EQ(fs_.Contents("/samples/b.kpr"), kProject);
  EXPECT_EQ(fs_.Contents("/samples/c.kpr"), kProject);
  EXPECT_EQ(console_.color_changes().back(), Color::kDefault);
}

TEST_F(InstallerDialogueTest, SettingsFileThatCannotBeLoadedEndsTheRunWithTheErrorReport) {
  // Found by the search, gone when it is loaded: a link whose target is missing
  // is listed as a file but cannot be read.
  fs_.AddSymlink("/inst/ORVEL.INI", "/nowhere/ORVEL.INI");
  fs_.AddFile("/samples/a.kpr", kProject);
  EXPECT_EQ(Run({"/inst", "/samples", ""}), kExitFailed);
  const std::string& written = console_.written();
  EXPECT_NE(written.find("found /inst/ORVEL.INI\n"
                         "Exception occured: Cannot open ini-file.\n"
                         "Program is terminated.\n"),
            std::string::npos)
      << written;
  EXPECT_EQ(fs_.Contents("/samples/a.kpr"), kProject);
}

}  // namespace
}  // namespace installer
