// The real kprinstaller with answers on a pipe and its output on a pipe.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "installer_run.h"
#include "support/fault_report.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace installer_test {
namespace {

using test_support::Ending;
using test_support::Held;
using test_support::PipedResult;
using test_support::ReadFile;
using test_support::ReportFault;
using test_support::Stderr;
using test_support::WriteFile;
using test_support::WriteFileWithMode;
using Strings = std::vector<std::string>;
namespace fault_area = test_support::fault_area;

// Starts the real program through RunPiped, feeds its answers as lines of input and judges the run
// by its exit code, its two outputs and the files it leaves. A test first lays out an installation
// folder and a samples folder under tmp_, then takes StateOf snapshots of the files it wants to
// compare, and only then starts the program, since a later snapshot would prove nothing.
// GoogleTest builds a new fixture object for each test, so no files carry over from one test to
// the next. Runs that need command line arguments or a closed standard input call RunPiped
// directly and so go without the checks built into Run.
class KprinstallerPipedTest : public testing::Test {
 protected:
  std::string Inst() const { return tmp_.Sub("inst"); }
  std::string Samples() const { return tmp_.Sub("samples"); }

  // Standard error is compared whole and is expected to be empty unless the caller says otherwise,
  // so an unplanned message fails the test even when it passes no second argument. The checks are
  // EXPECT and not ASSERT: the result is returned after a failure too, and an ASSERT could not be
  // used in a function that returns a value.
  PipedResult Run(const std::string& input, const std::string& expected_err = "") {
    PipedResult result = RunPiped(input);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.out.find('\x1b'), std::string::npos) << "escape sequence in plain output";
    EXPECT_EQ(result.err, expected_err);
    return result;
  }

  static bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
  }

  test_support::TempDir tmp_;
};

TEST_F(KprinstallerPipedTest, SettingsInTheInstallDirectoryWholeDialogue) {
  WriteFile(Inst() + "/Orvel.ini", kSettings);
  WriteFile(Samples() + "/demo.kpr", kProject);
  const FileState settings = StateOf(Inst() + "/Orvel.ini");
  const FileState project = StateOf(Samples() + "/demo.kpr");
  // The three lines answer the first question, the second question and the closing prompt, which
  // takes an empty line.
  const PipedResult result = Run(Inst() + "\n" + Samples() + "\n\n");
  EXPECT_EQ(result.exit_code, 0);
  // The whole output is compared, so an extra, missing or moved line fails. A pipe does not echo
  // what is typed, so the answers are absent and the line end after each prompt is the program's
  // own. No "searching" line appears, because the settings file lies directly in the folder given.
  EXPECT_EQ(result.out, std::string(kBanner) + "\n\n" + kInstallPrompt + "\n" +
                            "trying to locate ORVEL.INI\n"
                            "\n"
                            "found " +
                            Inst() +
                            "/Orvel.ini\n"
                            "trying to read standard directories\n"
                            "\n" +
                            kSamplesPrompt + "\n" + "proceeding " + Samples() + "/demo.kpr\n" +
                            kClosingPrompt + "\n");
  EXPECT_EQ(ReadFile(Samples() + "/demo.kpr"), kUpdatedProject);
  EXPECT_EQ(StateOf(Inst() + "/Orvel.ini"), settings);
  EXPECT_NE(StateOf(Samples() + "/demo.kpr").inode, project.inode);  // replaced as a whole
  // The file under this name is a new one, as the inode shows, so the mode of the old file has to
  // be carried over to it.
  EXPECT_EQ(StateOf(Samples() + "/demo.kpr").mode, project.mode);
  EXPECT_EQ(Names(Samples()), Strings{"demo.kpr"});  // no temporary file left
}

TEST_F(KprinstallerPipedTest, SettingsTwoLevelsBelowWithStatusLines) {
  WriteFile(Inst() + "/bin/tool", "");
  WriteFile(Inst() + "/cfg/ide/ORVEL.INI", kSettings);
  // A decoy that sorts after cfg: if the search went on past the first match and used this one,
  // the project would get /wrong as its library.
  WriteFile(Inst() + "/zzz/ORVEL.INI", "[Standard Directories]\r\nLibrary=/wrong\r\n");
  WriteFile(Samples() + "/demo.kpr", kProject);
  const PipedResult result = Run(Inst() + "\n" + Samples() + "\n\n");
  EXPECT_EQ(result.exit_code, 0);
  const std::string status = "searching " + Inst();
  // Entries come in name order, and a folder is searched right after its own line, before its next
  // sibling. "." and ".." get a line but are not entered. No line follows for the inside of
  // cfg/ide, because a folder's settings file is looked for before its entries are listed.
  EXPECT_TRUE(Contains(result.out, "trying to locate ORVEL.INI\n" + status + "/.\n" + status +
                                       "/..\n" + status + "/bin\n" + status + "/bin/.\n" + status +
                                       "/bin/..\n" + status + "/bin/tool\n" + status + "/cfg\n" +
                                       status + "/cfg/.\n" + status + "/cfg/..\n" + status +
                                       "/cfg/ide\n\nfound " + Inst() + "/cfg/ide/ORVEL.INI\n"))
      << result.out;
  EXPECT_FALSE(Contains(result.out, "/zzz")) << result.out;
  EXPECT_EQ(ReadFile(Samples() + "/demo.kpr"), kUpdatedProject);
}

TEST_F(KprinstallerPipedTest, SettingsNotFoundAsksNoSecondQuestion) {
  WriteFile(Inst() + "/.hidden/ORVEL.INI", kSettings);  // hidden directories are not searched
  // The right content under the wrong name: the file name decides, not what the file holds.
  WriteFile(Inst() + "/sub/other.ini", kSettings);
  WriteFile(Samples() + "/demo.kpr", kProject);
  const FileState project = StateOf(Samples() + "/demo.kpr");
  // Standard error names the folder searched, quoted.
  const PipedResult result =
      Run(Inst() + "\n" + Samples() + "\n\n",
          "kprinstaller: \"" + Inst() + "\": no ORVEL.INI in it or below it\n");
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_TRUE(Contains(result.out, "\nini file not found!\n" + std::string(kClosingPrompt)))
      << result.out;
  // The samples path is still waiting on the input, but no question takes it, so demo.kpr has to
  // stay as it was.
  EXPECT_FALSE(Contains(result.out, kSamplesPrompt));
  // A hidden folder is left out of the status lines as well, unlike "." and "..", which are shown
  // although they start with a dot.
  EXPECT_FALSE(Contains(result.out, ".hidden"));
  EXPECT_EQ(StateOf(Samples() + "/demo.kpr"), project);
}

TEST_F(KprinstallerPipedTest, HiddenInstallDirectoryGivenDirectlyIsSearched) {
  // A name that starts with "." is what makes an entry hidden here, so the
  // settings file itself cannot be hidden; the hidden folder holding it is
  // found when it is the answer.
  WriteFile(tmp_.Sub(".qxorvel/ORVEL.INI"), kSettings);
  WriteFile(Samples() + "/demo.kpr", kProject);
  const PipedResult result = Run(tmp_.Sub(".qxorvel") + "\n" + Samples() + "\n\n");
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_TRUE(Contains(result.out, "found " + tmp_.Sub(".qxorvel/ORVEL.INI") + "\n"));
  EXPECT_EQ(ReadFile(Samples() + "/demo.kpr"), kUpdatedProject);
}

TEST_F(KprinstallerPipedTest, ReadOnlySettingsFileIsReadAsUsual) {
  // The settings file is only read, so a mode without write permission must not stop the run. The
  // same mode on a project file does, because that one is to be rewritten.
  WriteFileWithMode(Inst() + "/ORVEL.INI", kSettings, 0444);
  WriteFile(Samples() + "/demo.kpr", kProject);
  const FileState settings = StateOf(Inst() + "/ORVEL.INI");
  const PipedResult result = Run(Inst() + "\n" + Samples() + "\n\n");
  EXPECT_EQ(result.exit_code, 0) << result.out;
  EXPECT_EQ(ReadFile(Samples() + "/demo.kpr"), kUpdatedProject);
  EXPECT_EQ(StateOf(Inst() + "/ORVEL.INI"), settings);
}

TEST_F(KprinstallerPipedTest, WhatTheWalkVisitsAndHowFilesChange) {
  WriteFile(Inst() + "/ORVEL.INI", kSettings);
  const std::string s = Samples();
  // A leading dot keeps the walk out of a folder but does not hide a file: this one is updated,
  // while the project inside .git is not.
  WriteFile(s + "/.hidden.kpr", kProject);
  WriteFile(s + "/.git/below_hidden.KPR", kProject);
  // A folder whose name ends like a project file is entered as a folder and not opened as a
  // project.
  WriteFile(s + "/Demo.KPR/inner.kpr", kProject);
  // Blanks inside the brackets make this a different section: it is kept as it stands, and a
  // second one with the exact name is added after it.
  WriteFile(s + "/blanks.kpr", "[ Directories OS/2 ]\r\nLibrary=old\r\n");
  // The LastEditDir entry goes whatever its letter case. That leaves the section empty, and the
  // new directories are then written under the same header.
  WriteFile(s + "/lower.kpr", "[Directories OS/2]\r\nlastEditDir=x\r\n");
  WriteFile(s + "/readme.txt", kProject);
  const FileState below_hidden = StateOf(s + "/.git/below_hidden.KPR");
  const FileState readme = StateOf(s + "/readme.txt");
  const PipedResult result = Run(Inst() + "\n" + s + "\n\n");
  EXPECT_EQ(result.exit_code, 0);
  // One unbroken string, so no other file can be named in between. The files of a folder come
  // before its subfolders: inner.kpr is last although "Demo.KPR" sorts before "blanks.kpr" by its
  // capital letter.
  EXPECT_TRUE(Contains(result.out, kSamplesPrompt + std::string("\n") + "proceeding " + s +
                                       "/.hidden.kpr\n" + "proceeding " + s + "/blanks.kpr\n" +
                                       "proceeding " + s + "/lower.kpr\n" + "proceeding " + s +
                                       "/Demo.KPR/inner.kpr\n" + kClosingPrompt))
      << result.out;
  EXPECT_EQ(ReadFile(s + "/.hidden.kpr"), kUpdatedProject);
  EXPECT_EQ(ReadFile(s + "/Demo.KPR/inner.kpr"), kUpdatedProject);
  EXPECT_EQ(ReadFile(s + "/blanks.kpr"),
            "[ Directories OS/2 ]\r\n\r\nLibrary=old\r\n\r\n"
            "[Directories OS/2]\r\n\r\nLibrary=/q/lib\r\nUnits=/q/units\r\n\r\n"
            "[Directories Win32]\r\n\r\nLibrary=/q/w32lib\r\n\r\n");
  EXPECT_EQ(ReadFile(s + "/lower.kpr"),
            "[Directories OS/2]\r\n\r\nLibrary=/q/lib\r\nUnits=/q/units\r\n\r\n"
            "[Directories Win32]\r\n\r\nLibrary=/q/w32lib\r\n\r\n");
  EXPECT_EQ(StateOf(s + "/.git/below_hidden.KPR"), below_hidden);
  EXPECT_EQ(StateOf(s + "/readme.txt"), readme);
}

TEST_F(KprinstallerPipedTest, BothListsEmptyLeavesProjectsWithoutLastEditDirUntouched) {
  // Without a [Standard Directories] section there are no lists to write, so a LastEditDir entry
  // is the only reason left to rewrite a project.
  WriteFile(Inst() + "/ORVEL.INI", "[Editor]\r\nTabs=8\r\n");
  WriteFile(Samples() + "/plain.kpr", kUpdatedProject);
  // Removing LastEditDir, found here despite the blanks around "=", forces a rewrite of the whole
  // file. The rewrite drops the comment line and sets blank lines after the header and at the end
  // of the section, while A=1 stays.
  WriteFile(Samples() + "/edited.kpr", "; c\r\n[Directories Win32]\r\nLastEditDir = x\r\nA=1\r\n");
  const FileState plain = StateOf(Samples() + "/plain.kpr");
  const PipedResult result = Run(Inst() + "\n" + Samples() + "\n\n");
  EXPECT_EQ(result.exit_code, 0);
  // The line tells that a project is visited, not that it is changed: plain.kpr is named and yet
  // keeps its state.
  EXPECT_TRUE(Contains(result.out, "proceeding " + Samples() + "/plain.kpr\n"));
  EXPECT_EQ(StateOf(Samples() + "/plain.kpr"), plain);
  EXPECT_EQ(ReadFile(Samples() + "/edited.kpr"), "[Directories Win32]\r\n\r\nA=1\r\n\r\n");
}

TEST_F(KprinstallerPipedTest, ReadOnlyProjectFileEndsTheRunWithTheErrorReport) {
  WriteFile(Inst() + "/ORVEL.INI", kSettings);
  WriteFile(Samples() + "/a.kpr", kProject);
  // The name puts the locked file between a.kpr, which is done by then, and c.kpr. The files of a
  // folder come before its subfolders, so sub/d.kpr is still to come as well.
  WriteFileWithMode(Samples() + "/b.kpr", kProject, 0444);
  WriteFile(Samples() + "/c.kpr", kProject);
  WriteFile(Samples() + "/sub/d.kpr", kProject);
  const FileState b = StateOf(Samples() + "/b.kpr");
  const FileState c = StateOf(Samples() + "/c.kpr");
  const FileState d = StateOf(Samples() + "/sub/d.kpr");
  const PipedResult result = Run(Inst() + "\n" + Samples() + "\n\n",
                                 "kprinstaller: " + Samples() + "/b.kpr: Permission denied\n");
  EXPECT_EQ(result.exit_code, 1);
  // The output has to end with this text, so the closing prompt is not shown after an error stop.
  const std::string tail = "proceeding " + Samples() + "/a.kpr\nproceeding " + Samples() +
                           "/b.kpr\nException occured: Cannot open ini-file.\n"
                           "Program is terminated.\n";
  // With a shorter output the subtraction below would wrap around and substr would throw, so the
  // test has to end here in that case.
  ASSERT_GE(result.out.size(), tail.size());
  EXPECT_EQ(result.out.substr(result.out.size() - tail.size()), tail) << result.out;
  EXPECT_EQ(ReadFile(Samples() + "/a.kpr"), kUpdatedProject);
  EXPECT_EQ(StateOf(Samples() + "/b.kpr"), b);
  EXPECT_EQ(StateOf(Samples() + "/c.kpr"), c);
  EXPECT_EQ(StateOf(Samples() + "/sub/d.kpr"), d);
  // The conditions are worked out again for the report, because a failed EXPECT above does not end
  // the test and this call is still reached.
  ReportFault(
      fault_area::kFailedUpdates, "a project file that cannot be opened (the designed stop)",
      "b.kpr of a.kpr, b.kpr, c.kpr, sub/d.kpr has mode 0444",
      Ending(result) + ", " + Stderr(result.err) + ", " +
          Held(result.out.find("Exception occured: Cannot open ini-file.\n") != std::string::npos,
               "the error report on stdout") +
          ", " + Held(ReadFile(Samples() + "/a.kpr") == kUpdatedProject, "a.kpr updated") + ", " +
          Held(StateOf(Samples() + "/b.kpr") == b && StateOf(Samples() + "/c.kpr") == c &&
                   StateOf(Samples() + "/sub/d.kpr") == d,
               "b, c and d unchanged"));
}

// The same stop deep in a tree, after more files than one batch of rewrites
// holds: every file before it is updated, every file after it untouched.
TEST_F(KprinstallerPipedTest, UnopenableFileDeepInATreeStopsAfterTheFilesBeforeIt) {
  constexpr int kBefore = 300;
  WriteFile(Inst() + "/ORVEL.INI", kSettings);
  std::vector<std::string> before;
  for (int i = 0; i < kBefore; ++i) {
    // Spreads the files over a0, a1 and a2, a hundred in each: number 250 becomes a2/p350.kpr.
    // Adding 100 keeps the numbers at three digits, so name order equals number order.
    before.push_back(Samples() + "/a" + std::to_string(i / 100) + "/p" + std::to_string(100 + i) +
                     ".kpr");
    WriteFile(before.back(), kProject);
  }
  WriteFileWithMode(Samples() + "/b/locked.kpr", kProject, 0444);
  // One file after the locked one in the same folder and one in a later folder, so the stop is
  // checked at both levels.
  const std::vector<std::string> after = {Samples() + "/b/next.kpr", Samples() + "/c/p.kpr"};
  std::vector<FileState> after_states;
  for (const std::string& file : after) {
    WriteFile(file, kProject);
    after_states.push_back(StateOf(file));
  }
  const PipedResult result =
      Run(Inst() + "\n" + Samples() + "\n\n",
          "kprinstaller: " + Samples() + "/b/locked.kpr: Permission denied\n");
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_NE(result.out.find("proceeding " + Samples() +
                            "/b/locked.kpr\nException occured: "
                            "Cannot open ini-file.\nProgram is terminated.\n"),
            std::string::npos)
      << result.out;
  // Rewrites still pending when the locked file is met have to be completed before the run ends,
  // or the last files of a2 would keep their old text.
  for (const std::string& file : before) EXPECT_EQ(ReadFile(file), kUpdatedProject) << file;
  for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(StateOf(after[i]), after_states[i]);
  // These are the folders the run reached. The temporary files of a rewrite lie beside the project
  // and start with a dot, and none of the names made here does.
  for (const char* folder : {"/a0", "/a1", "/a2", "/b"}) {
    for (const std::string& name : Names(Samples() + folder)) {
      EXPECT_NE(name.front(), '.') << folder << "/" << name << " left behind";
    }
  }
}

TEST_F(KprinstallerPipedTest, EndOfInputAtEitherQuestionChangesNothing) {
  WriteFile(Inst() + "/ORVEL.INI", kSettings);
  WriteFile(Samples() + "/demo.kpr", kProject);
  const FileState project = StateOf(Samples() + "/demo.kpr");
  const FileState settings = StateOf(Inst() + "/ORVEL.INI");
  // A last answer without a line end still counts: the third case gets as far as the second
  // question, just like the second case.
  const struct {
    const char* name;
    std::string input;
    std::string last_prompt;
  } cases[] = {
      {"no input", "", kInstallPrompt},
      {"first answer only", Inst() + "\n", kSamplesPrompt},
      {"first answer without line end", Inst(), kSamplesPrompt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PipedResult result = Run(c.input);
    EXPECT_EQ(result.exit_code, 1);
    // This message goes to standard output. Run is called without an expected error text, so
    // standard error has to stay empty here.
    const std::string tail = c.last_prompt + "\nend of input: nothing changed\n";
    ASSERT_GE(result.out.size(), tail.size());
    EXPECT_EQ(result.out.substr(result.out.size() - tail.size()), tail) << result.out;
    EXPECT_FALSE(Contains(result.out, kClosingPrompt));
    EXPECT_EQ(StateOf(Samples() + "/demo.kpr"), project);
    EXPECT_EQ(StateOf(Inst() + "/ORVEL.INI"), settings);
  }
}

// One stray Enter would stand for the root of the file system: it is no
// answer. Nothing is searched, nothing read or written, and the run ends
// at once with a line on standard error.
TEST_F(KprinstallerPipedTest, EmptyAnswerAtEitherQuestionChangesNothing) {
  WriteFile(Inst() + "/ORVEL.INI", kSettings);
  WriteFile(Samples() + "/demo.kpr", kProject);
  WriteFile(tmp_.Sub("other/user.KPR"), kProject);  // another user's project in /tmp
  const FileState project = StateOf(Samples() + "/demo.kpr");
  const FileState other = StateOf(tmp_.Sub("other/user.KPR"));
  // Real input follows the empty answer in the first two cases, so a program that merely skipped
  // the empty line would find a valid folder and go on. In the CR LF case a lone carriage return
  // has to count as empty too.
  const struct {
    const char* name;
    std::string input;
    std::string last_prompt;
  } cases[] = {
      {"first question", "\n" + Samples() + "\n\n", kInstallPrompt},
      {"first question, CR LF", "\r\n" + Samples() + "\n\n", kInstallPrompt},
      {"second question", Inst() + "\n\n\n", kSamplesPrompt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PipedResult result = Run(c.input, "kprinstaller: empty answer: nothing changed\n");
    EXPECT_EQ(result.exit_code, 1);
    const std::string tail = c.last_prompt + "\n";  // the line end of the answer
    EXPECT_TRUE(result.out.size() >= tail.size() &&
                result.out.substr(result.out.size() - tail.size()) == tail)
        << result.out;
    // This holds for the second question as well, where the settings search has already run: the
    // file lies directly in the folder given, and such a search prints no status lines.
    EXPECT_FALSE(Contains(result.out, "searching")) << result.out;
    EXPECT_FALSE(Contains(result.out, "proceeding")) << result.out;
    EXPECT_FALSE(Contains(result.out, kClosingPrompt));
    EXPECT_EQ(StateOf(Samples() + "/demo.kpr"), project);
    EXPECT_EQ(StateOf(tmp_.Sub("other/user.KPR")), other);
  }
  // Given on the command line, an empty folder is no answer either.
  test_support::PipedOptions options;
  // With both folders on the command line no question is needed. If the program asked one all the
  // same, it would meet the end of input and the expected error text would not match.
  options.close_stdin = true;
  for (const Strings& args : {Strings{"", Samples()}, Strings{Inst(), ""}}) {
    const PipedResult given = RunPiped("", options, args);
    EXPECT_EQ(given.exit_code, 1);
    EXPECT_EQ(given.err, "kprinstaller: empty answer: nothing changed\n");
    EXPECT_FALSE(Contains(given.out, "proceeding"));
    EXPECT_EQ(StateOf(Samples() + "/demo.kpr"), project);
  }
}

// Standard error names the folder that was searched, quoted, so a blank at
// its end shows, and says that a "~" is not the home folder here.
TEST_F(KprinstallerPipedTest, SettingsNotFoundNamesTheFolderAsTyped) {
  // The settings file is there, so the first case fails only because of the blank: the answer is
  // not trimmed, and "inst " is another folder than "inst".
  WriteFile(Inst() + "/ORVEL.INI", kSettings);
  // Gives the folder a file, so that it exists and the message is about the missing settings file
  // and not about a missing directory.
  WriteFile(tmp_.Sub("empty/readme.txt"), "");
  const struct {
    std::string answer;
    std::string err;
  } cases[] = {
      {Inst() + " ", "kprinstaller: \"" + Inst() + " \": no such directory\n"},
      {"~/qxorvel",
       "kprinstaller: \"~/qxorvel\": no such directory (a \"~\" is not expanded here)\n"},
      {tmp_.Sub("empty"),
       "kprinstaller: \"" + tmp_.Sub("empty") + "\": no ORVEL.INI in it or below it\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    const PipedResult result = Run(c.answer + "\n\n", c.err);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_TRUE(Contains(result.out, "\nini file not found!\n")) << result.out;
  }
}

TEST_F(KprinstallerPipedTest, ClosedStandardInputIsEndOfInput) {
  WriteFile(Inst() + "/ORVEL.INI", kSettings);
  test_support::PipedOptions options;
  options.close_stdin = true;
  const PipedResult result = RunPiped("", options);
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_TRUE(Contains(result.out, "end of input: nothing changed\n")) << result.out;
}

TEST_F(KprinstallerPipedTest, LinkCyclesAndLinkedDirectoriesAreNotEntered) {
  WriteFile(tmp_.Sub("elsewhere/ORVEL.INI"), kSettings);
  WriteFile(tmp_.Sub("elsewhere/linked.kpr"), kProject);
  WriteFile(Inst() + "/sub/file", "");
  // The target of a link is relative to the folder holding it, so "up" leads back to the
  // installation folder. Following it would go round through sub/up/sub/up without end.
  ASSERT_EQ(symlink("..", (Inst() + "/sub/up").c_str()), 0);
  // The folder behind this link does hold a settings file, so entering it would make the search
  // succeed. "Not found" is therefore the proof that it was left alone.
  ASSERT_EQ(symlink(tmp_.Sub("elsewhere").c_str(), (Inst() + "/link").c_str()), 0);
  const PipedResult not_found =
      Run(Inst() + "\n", "kprinstaller: \"" + Inst() + "\": no ORVEL.INI in it or below it\n");
  EXPECT_EQ(not_found.exit_code, 1);
  // A link gets its status line like any other entry; it is just not entered.
  EXPECT_TRUE(Contains(not_found.out, "searching " + Inst() + "/sub/up\n")) << not_found.out;
  EXPECT_TRUE(Contains(not_found.out, "ini file not found!\n")) << not_found.out;

  // The answer itself may be a link; below it, links are still not entered.
  ASSERT_EQ(symlink(tmp_.Sub("elsewhere").c_str(), tmp_.Sub("inst_link").c_str()), 0);
  WriteFile(Samples() + "/demo.kpr", kProject);
  ASSERT_EQ(symlink(tmp_.Sub("elsewhere").c_str(), (Samples() + "/link").c_str()), 0);
  ASSERT_EQ(symlink("..", (Samples() + "/loop").c_str()), 0);
  const FileState linked = StateOf(tmp_.Sub("elsewhere/linked.kpr"));
  const PipedResult found = Run(tmp_.Sub("inst_link") + "\n" + Samples() + "\n\n");
  EXPECT_EQ(found.exit_code, 0);
  // The path is shown through the link as it was answered, not as the folder it leads to.
  EXPECT_TRUE(Contains(found.out, "found " + tmp_.Sub("inst_link/ORVEL.INI") + "\n"));
  // First and last match at the same place mean at most one project was visited. Both would also
  // be equal with no match at all, so the check of demo.kpr below is needed to show that there was
  // one.
  EXPECT_EQ(found.out.find("proceeding "), found.out.rfind("proceeding ")) << found.out;
  EXPECT_EQ(ReadFile(Samples() + "/demo.kpr"), kUpdatedProject);
  EXPECT_EQ(StateOf(tmp_.Sub("elsewhere/linked.kpr")), linked);
  ReportFault(fault_area::kLinks, "link cycles and linked folders",
              "links \"..\" (a cycle) and to a folder elsewhere, in the installation folder and in "
              "the samples folder",
              "settings search: " + Ending(not_found) + ", " +
                  Held(not_found.out.find("ini file not found!\n") != std::string::npos,
                       "\"ini file not found!\"") +
                  "; samples walk: " + Ending(found) + ", " +
                  Held(found.out.find("proceeding ") == found.out.rfind("proceeding "),
                       "one project visited") +
                  ", " +
                  Held(StateOf(tmp_.Sub("elsewhere/linked.kpr")) == linked,
                       "the project behind the folder link unchanged"));
}

TEST_F(KprinstallerPipedTest, LinkedProjectFileIsReplacedAtItsTargetWithItsMode) {
  // The target lies inside the samples folder, in a hidden folder that the
  // walk itself does not enter.
  WriteFile(Inst() + "/ORVEL.INI", kSettings);
  WriteFileWithMode(Samples() + "/.store/real.kpr", kProject, 0640);
  test_support::WriteFile(Samples() + "/keep", "");
  ASSERT_EQ(symlink(".store/real.kpr", (Samples() + "/demo.kpr").c_str()), 0);
  const PipedResult result = Run(Inst() + "\n" + Samples() + "\n\n");
  EXPECT_EQ(result.exit_code, 0);
  struct stat info;
  // lstat describes the link itself. stat would follow it and report a regular file, whether or
  // not the link had been replaced.
  ASSERT_EQ(lstat((Samples() + "/demo.kpr").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  const FileState real = StateOf(Samples() + "/.store/real.kpr");
  EXPECT_EQ(real.content, kUpdatedProject);
  // The mode is that of the target, which has to survive although the rewrite puts a new file in
  // its place.
  EXPECT_EQ(real.mode, 0640u);
  EXPECT_EQ(Names(Samples() + "/.store"), Strings{"real.kpr"});
  // The mode is spelled out as octal digits, three bits each: 0640 gives 6, then 4, then 0. The
  // first digit is not masked, so the mode must hold permission bits only.
  ReportFault(fault_area::kRewriteKeeps, "a project file that is a link, and its mode",
              "demo.kpr links to .store/real.kpr (mode 0640) inside the samples folder",
              Ending(result) + ", " + Held(S_ISLNK(info.st_mode), "demo.kpr still a link") + ", " +
                  Held(real.content == kUpdatedProject, "the target updated") + ", mode " +
                  std::to_string(real.mode >> 6) + std::to_string((real.mode >> 3) & 7) +
                  std::to_string(real.mode & 7));
}

TEST_F(KprinstallerPipedTest, LongValuesAndLinesAreKeptWhole) {
  // Three characters of "/q/" and 600 more make the 603 named in the report below.
  const std::string long_value = "/q/" + std::string(600, 'x');
  const std::string long_key = std::string(300, 'K');
  WriteFile(Inst() + "/ORVEL.INI", "[Standard Directories]\r\nLibrary=" + long_value + "\r\n");
  WriteFile(Samples() + "/demo.kpr",
            "[Options]\r\n" + long_key + "=" + std::string(500, 'v') + "\r\n");
  const PipedResult result = Run(Inst() + "\n" + Samples() + "\n\n");
  EXPECT_EQ(result.exit_code, 0);
  // The project had no directories section, so one is added at the end. The settings give only
  // Library, so there is no Units line and no Win32 section.
  const std::string expected = "[Options]\r\n\r\n" + long_key + "=" + std::string(500, 'v') +
                               "\r\n\r\n[Directories OS/2]\r\n\r\nLibrary=" + long_value +
                               "\r\n\r\n";
  EXPECT_EQ(ReadFile(Samples() + "/demo.kpr"), expected);
  ReportFault(
      fault_area::kGarbageIni, "overlong keys, values and settings",
      "a settings value of 603 characters, a project key of 300 and a value of 500",
      Ending(result) + ", " +
          Held(ReadFile(Samples() + "/demo.kpr") == expected, "every key and value written whole"));
}

TEST_F(KprinstallerPipedTest, AnswersAreTakenAsTypedAndNamesMatchedCaseBlind) {
  WriteFile(Inst() + "/Config/orvel.INI", kSettings);
  WriteFile(Samples() + "/Demo.Kpr", kProject);
  // Another letter case and a trailing "/": the joins keep the "//".
  const std::string inst_answer = tmp_.Sub("INST/");
  // Both answers differ from the folders on disk in letter case, so the run succeeds only if the
  // given paths are matched case-blind too, not just the file names below them.
  const PipedResult result = Run(inst_answer + "\n" + tmp_.Sub("Samples") + "\n\n");
  EXPECT_EQ(result.exit_code, 0);
  // The path is shown as typed, not as it is on disk: "INST/" joined with "/Config" gives
  // "INST//Config/orvel.INI".
  EXPECT_TRUE(Contains(result.out, "found " + inst_answer + "/Config/orvel.INI\n")) << result.out;
  EXPECT_TRUE(Contains(result.out, "proceeding " + tmp_.Sub("Samples") + "/Demo.Kpr\n"));
  EXPECT_EQ(ReadFile(Samples() + "/Demo.Kpr"), kUpdatedProject);
}

}  // namespace
}  // namespace installer_test
