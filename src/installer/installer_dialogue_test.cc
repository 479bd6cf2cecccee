/*
 * Runs the whole installer dialogue against a file system, console, tree walker, locks and error
 * output held in memory, and checks what a user would see and what is left on disk. A test lays
 * out settings and project files, queues the typed answers or passes them as options, calls
 * RunInstaller once or twice, and then compares the page, the error lines, the exit code and the
 * file contents. The tree walker and the locks are built on the same file system object that the
 * installer gets, so they share one set of files. Later parts derive consoles and a file system
 * that raise a signal, or note the held locks, in the middle of a run.
 */
#include "installer/installer_dialogue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_interruption.h"
#include "support/memory_console.h"
#include "support/memory_error_output.h"
#include "support/memory_file_system.h"
#include "support/memory_locks.h"
#include "support/memory_tree_walker.h"

namespace installer {
namespace {

using platform::Color;
using Strings = std::vector<std::string>;

// Neither prompt ends in a newline: the line is ended by the echo of the typed answer, or by the
// installer when the answer is given. With echo off, the next output therefore follows directly on
// the prompt, as the expected pages below show.
constexpr char kInstallPrompt[] =
    "Enter the path to your QXOrvel installation (e.g. c:\\QXOrvel) : ";
constexpr char kSamplesPrompt[] = "where are the samples installed (e.g. c:\\QXOrvel\\Samples) : ";
// The two sections carry different Library values, so a mix-up of the OS/2 and Win32 directories
// would show in the updated project.
constexpr char kSettings[] =
    "[Standard Directories]\r\nLibrary = /q/lib\r\n"
    "[Win32 Standard Directories]\r\nLibrary = /q/w32\r\n";
// Gives the update three things to do at once: replace a Library value, drop LastEditDir, and add
// the Win32 section, which is absent here.
constexpr char kProject[] = "[Directories OS/2]\r\nLibrary=old\r\nLastEditDir=/old\r\n";
// What kProject becomes with kSettings: "old" turns into /q/lib, LastEditDir is gone, and a Win32
// section with /q/w32 follows. A blank line stands after each header and after each section's
// entries. The text is also a fixed point: a run over a file that already reads like this leaves
// it alone.
constexpr char kUpdated[] =
    "[Directories OS/2]\r\n\r\nLibrary=/q/lib\r\n\r\n"
    "[Directories Win32]\r\n\r\nLibrary=/q/w32\r\n\r\n";

// Holds one set of in-memory parts per test; googletest builds a fresh fixture for each test, so
// no files or page text carry over between tests.
class InstallerDialogueTest : public testing::Test {
 protected:
  // Without the echo, written() holds only what the installer itself wrote, so expected pages need
  // not repeat the typed answers.
  InstallerDialogueTest() { console_.set_echo_input(false); }

  // Queues the answers, one for each line the run will read, and starts the dialogue. A typed run
  // to the end takes three: the installation path, the samples path and the closing prompt. The
  // console and error output are not cleared, so a second call in the same test appends to the
  // first page.
  int Run(const Strings& answers, const InstallerOptions& options = {}) {
    for (const std::string& answer : answers) console_.AddInput(answer);
    // Leaves in operations() only what the run does, not what the test did to set up the files.
    fs_.ClearOperations();
    return RunInstaller(fs_, tree_, locks_, console_, errors_, options);
  }

  // Must stay ahead of tree_ and locks_: members are built in the order of their declaration, and
  // both take this object in their initializers.
  test_support::MemoryFileSystem fs_;
  test_support::MemoryTreeWalker tree_{fs_};
  test_support::MemoryLocks locks_{fs_, 100};
  test_support::MemoryConsole console_{50, 200};
  test_support::MemoryErrorOutput errors_;
};

TEST_F(InstallerDialogueTest, WholeRunUpdatesTheProjectsAndEndsWithTheClosingPrompt) {
  fs_.AddFile("/inst/ORVEL.INI", kSettings);
  fs_.AddFile("/samples/demo.kpr", kProject);
  // The empty third answer is the RETURN at the closing prompt.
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
  // A single operation for the whole run: the project is replaced as a whole, and neither the
  // settings file nor any helper file shows up here.
  EXPECT_EQ(fs_.operations(), Strings{"ReplaceFile /samples/demo.kpr"});
  // Zero means that the closing prompt really waited for and took the last answer.
  EXPECT_EQ(console_.pending_input(), 0u);
}

TEST_F(InstallerDialogueTest, BannerInTheConsoleColourThenColoursAndDefaultAtTheEnd) {
  fs_.AddFile("/inst/ORVEL.INI", kSettings);
  // There is no /samples folder here, so this run fails after the second question. The exit code
  // is left unchecked, since the banner and the "found" row are on the page by then.
  Run({"/inst", "/samples", ""});
  const std::string& transcript = console_.transcript();
  // rfind with position 0 can only match at the start, so this reads "starts with": the banner
  // comes before the first colour change.
  EXPECT_EQ(transcript.rfind("QXOrvel KPR Installer\n\n[color white]", 0), 0u) << transcript;
  int found_rows = 0;
  for (int row = 1; row <= console_.rows(); ++row) {
    if (console_.Row(row).rfind("found ", 0) != 0) continue;
    ++found_rows;
    EXPECT_EQ(console_.ColorAt(1, row), Color::kWhite);
    // "found " fills columns 1 to 6, so column 7 is the first character of the path. It is white
    // like the words before it, unlike the light red path of a "searching" line.
    EXPECT_EQ(console_.ColorAt(7, row), Color::kWhite);
  }
  // Guards the loop above, which would pass without checking a colour if no row began with "found
  // ".
  EXPECT_EQ(found_rows, 1);
  EXPECT_EQ(console_.ColorAt(1, 1), Color::kDefault);  // the banner
  // Must be an ASSERT, because back() on an empty vector is undefined.
  ASSERT_FALSE(console_.color_changes().empty());
  EXPECT_EQ(console_.color_changes().back(), Color::kDefault);
}

// Each status line ends in a carriage return instead of a newline, so the next one is written over
// it. Only the newline after the last status moves on to the "found" line. The transcript is used
// here because it keeps the colour, [eol] and [cr] marks that written() lacks.
TEST_F(InstallerDialogueTest, SettingsFoundBelowShowsStatusLinesOverwritingEachOther) {
  // Two levels down and in mixed case: the name is matched without regard to case, and the page
  // shows it as it is spelled on disk.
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
  // The second answer is not taken as a samples folder. It is read by the closing prompt, which is
  // why the project in /samples stays as it was.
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
  // Both files lie in the root on purpose. If the failed read were handled like an empty path, the
  // search would start there, find these settings and go on to change the project.
  fs_.AddFile("/ORVEL.INI", kSettings);
  fs_.AddFile("/demo.kpr", kProject);
  EXPECT_EQ(Run({}), kExitFailed);
  // The message starts with a newline because no answer has ended the prompt's line.
  EXPECT_EQ(console_.written(), std::string("QXOrvel KPR Installer\n\n") + kInstallPrompt +
                                    "\nend of input: nothing changed\n");
  EXPECT_EQ(fs_.Contents("/demo.kpr"), kProject);
  EXPECT_TRUE(fs_.operations().empty());
  EXPECT_EQ(console_.color_changes().back(), Color::kDefault);
}

// Here the settings have already been found and read when the input ends, and still nothing may be
// written. The project again lies in the root, where an empty samples path would lead.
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

// Declared here because the next test needs it before its definition. The default for dry_run
// belongs to this declaration only; repeating it at the definition would not compile.
InstallerOptions GivenFolders(std::string install_dir, std::string samples_dir,
                              bool dry_run = false);

// An empty answer would stand for the root of the file system: it is no
// answer, at either question, typed or given, and nothing is searched.
TEST_F(InstallerDialogueTest, EmptyAnswerSearchesAndChangesNothing) {
  // Each case leaves one of the two answers empty, either typed or given. A typed run ends with
  // the bare prompt, since the echo is off; a given answer is shown by the installer itself, so
  // there the page ends with the newline after it.
  const struct {
    const char* name;
    Strings typed;
    std::optional<std::pair<std::string, std::string>> given;
    const char* tail;  // the end of the page
  } cases[] = {
      {"FirstQuestion", {"", "/samples", ""}, std::nullopt, kInstallPrompt},
      {"SecondQuestion", {"/inst", "", ""}, std::nullopt, kSamplesPrompt},
      {"FirstGiven", {}, {{"", "/samples"}}, "\n"},
      {"SecondGiven", {}, {{"/inst", ""}}, "\n"},
  };
  // Every case gets its own parts, because the checks cover the whole page, all error lines and
  // all operations.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::MemoryFileSystem fs;
    test_support::MemoryTreeWalker tree(fs);
    test_support::MemoryConsole console{50, 200};
    console.set_echo_input(false);
    test_support::MemoryLocks locks{fs, 100};
    test_support::MemoryErrorOutput errors;
    // The root copies of the settings and the project are bait: they would be found or changed if
    // an empty answer were taken as the root.
    fs.AddFile("/ORVEL.INI", kSettings);
    fs.AddFile("/inst/ORVEL.INI", kSettings);
    fs.AddFile("/top.kpr", kProject);
    fs.AddFile("/samples/demo.kpr", kProject);
    InstallerOptions options;
    if (c.given) options = GivenFolders(c.given->first, c.given->second);
    for (const std::string& answer : c.typed) console.AddInput(answer);
    fs.ClearOperations();

    EXPECT_EQ(RunInstaller(fs, tree, locks, console, errors, options), kExitFailed);
    const std::string& written = console.written();
    EXPECT_EQ(written.find("found /ORVEL.INI"), std::string::npos);
    // Holds for the second-question cases too: their settings lie directly in /inst, so they are
    // found without a status line.
    EXPECT_EQ(written.find("searching"), std::string::npos);
    EXPECT_EQ(written.find("proceeding"), std::string::npos);
    // An empty answer ends the run without the closing prompt, also when the answers are typed and
    // one more is still queued.
    EXPECT_EQ(written.find("Press [RETURN]"), std::string::npos);
    const std::string tail = c.tail;
    ASSERT_GE(written.size(), tail.size());
    EXPECT_EQ(written.substr(written.size() - tail.size()), tail);
    EXPECT_EQ(errors.lines(), Strings{"kprinstaller: empty answer: nothing changed"});
    EXPECT_EQ(fs.Contents("/top.kpr"), kProject);
    EXPECT_EQ(fs.Contents("/samples/demo.kpr"), kProject);
    EXPECT_TRUE(fs.operations().empty());
    EXPECT_EQ(console.color_changes().back(), Color::kDefault);
  }
}

// Standard output says the same in all cases; the reason goes to the error output. The quotes make
// a stray blank visible: "/inst " is a different folder from the existing /inst, and without them
// the message would look wrong to the user.
TEST_F(InstallerDialogueTest, SettingsNotFoundNamesTheFolderQuoted) {
  fs_.AddFile("/inst/ORVEL.INI", kSettings);
  fs_.AddFile("/other/readme.txt", "x");
  const struct {
    const char* answer;
    const char* line;
  } cases[] = {
      {"/inst ", "kprinstaller: \"/inst \": no such directory"},
      {"/other", "kprinstaller: \"/other\": no ORVEL.INI in it or below it"},
      {"~/qx", "kprinstaller: \"~/qx\": no such directory (a \"~\" is not expanded here)"},
  };
  // The file system is shared by the cases, which works because a run that finds no settings
  // changes nothing.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    test_support::MemoryConsole console{50, 200};
    test_support::MemoryErrorOutput errors;
    test_support::MemoryTreeWalker tree(fs_);
    test_support::MemoryLocks locks{fs_, 100};
    console.AddInput(c.answer);
    // Answers the closing prompt, which a typed run shows even after the settings were not found.
    console.AddInput("");
    EXPECT_EQ(RunInstaller(fs_, tree, locks, console, errors), kExitFailed);
    EXPECT_NE(console.written().find("\nini file not found!\n"), std::string::npos);
    EXPECT_EQ(errors.lines(), Strings{c.line});
  }
}

TEST_F(InstallerDialogueTest, ReadOnlySettingsFileIsReadAsUsual) {
  // The settings are only read, so write protection is no obstacle, whereas a write-protected
  // project file ends the run.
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

// With neither directory section there is no Library value to put into a project, but LastEditDir
// is still removed, so the walk has work to do.
TEST_F(InstallerDialogueTest, SettingsWithoutEitherSectionStillWalksTheSamples) {
  fs_.AddFile("/inst/ORVEL.INI", "[Other]\r\nLibrary=/x\r\n");
  // Nothing in this file needs to change, so it keeps even the blanks around its equals sign.
  // Layout alone is no reason to rewrite a file.
  fs_.AddFile("/samples/plain.kpr", "[Directories OS/2]\r\nLibrary = old\r\n");
  // Loses LastEditDir and is therefore written anew, with the blank lines of the usual layout; the
  // unrelated entry A=1 is kept.
  fs_.AddFile("/samples/edited.kpr", "[Directories Win32]\r\nLastEditDir = old\r\nA=1\r\n");
  EXPECT_EQ(Run({"/inst", "/samples", ""}), kExitDone);
  EXPECT_NE(console_.written().find("proceeding /samples/plain.kpr\n"), std::string::npos);
  EXPECT_EQ(fs_.Contents("/samples/plain.kpr"), "[Directories OS/2]\r\nLibrary = old\r\n");
  EXPECT_EQ(fs_.Contents("/samples/edited.kpr"), "[Directories Win32]\r\n\r\nA=1\r\n\r\n");
  EXPECT_EQ(fs_.operations(), Strings{"ReplaceFile /samples/edited.kpr"});
}

// The three files show how far the run gets: the first is updated before the error, the second
// cannot be opened for the update, and the third is not reached. Work already done is not rolled
// back.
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
  // The console carries the general message; the path and the system's reason appear only on the
  // error output.
  EXPECT_EQ(errors_.lines(), Strings{"kprinstaller: /samples/b.kpr: Permission denied"});
}

// Unlike a write-protected file, one that is not a regular file is passed over: the walk goes on
// to b.kpr and the closing prompt is shown. The failure is remembered and comes out only in the
// exit code.
TEST_F(InstallerDialogueTest, ProjectFileLeftAsItWasKeepsTheClosingPromptAndFailsTheRun) {
  fs_.AddFile("/inst/ORVEL.INI", kSettings);
  fs_.AddSpecialFile("/samples/a.kpr");
  fs_.AddFile("/samples/b.kpr", kProject);
  EXPECT_EQ(Run({"/inst", "/samples", ""}), kExitFailed);
  const std::string& written = console_.written();
  const std::string tail =
      "proceeding /samples/a.kpr\n"
      "proceeding /samples/b.kpr\n"
      "Press [RETURN] to end program";
  ASSERT_GE(written.size(), tail.size());
  EXPECT_EQ(written.substr(written.size() - tail.size()), tail);
  EXPECT_EQ(fs_.Contents("/samples/b.kpr"), kUpdated);
  EXPECT_EQ(errors_.lines(),
            Strings{"kprinstaller: /samples/a.kpr: not updated: not a regular file"});
}

TEST_F(InstallerDialogueTest, SettingsFileThatCannotBeLoadedEndsTheRunWithTheErrorReport) {
  // Found by the search, gone when it is loaded: a link whose target is missing
  // is listed as a file but cannot be read.
  fs_.AddSymlink("/inst/ORVEL.INI", "/nowhere/ORVEL.INI");
  fs_.AddFile("/samples/a.kpr", kProject);
  // The run ends while loading the settings, before the second question, so the remaining two
  // answers are not used.
  EXPECT_EQ(Run({"/inst", "/samples", ""}), kExitFailed);
  const std::string& written = console_.written();
  EXPECT_NE(written.find("found /inst/ORVEL.INI\n"
                         "Exception occured: Cannot open ini-file.\n"
                         "Program is terminated.\n"),
            std::string::npos)
      << written;
  EXPECT_EQ(fs_.Contents("/samples/a.kpr"), kProject);
  EXPECT_EQ(errors_.lines(), Strings{"kprinstaller: /inst/ORVEL.INI: No such file or directory"});
}

InstallerOptions GivenFolders(std::string install_dir, std::string samples_dir, bool dry_run) {
  InstallerOptions options;
  options.dry_run = dry_run;
  options.answers = GivenAnswers{std::move(install_dir), std::move(samples_dir)};
  return options;
}

// A path to an existing plain file is treated like a missing one, with the same message. Typed and
// given answers differ only in the closing prompt.
TEST_F(InstallerDialogueTest, SamplesFolderThatIsNoDirectoryTouchesNothing) {
  const struct {
    const char* name;
    std::string samples;
    bool given;
  } cases[] = {
      {"missing, typed", "/no/such", false},
      {"missing, given", "/no/such", true},
      {"a plain file, typed", "/inst/ORVEL.INI", false},
      {"a plain file, given", "/inst/ORVEL.INI", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::MemoryFileSystem fs;
    fs.AddFile("/inst/ORVEL.INI", kSettings);
    // Lies next to the settings file that two cases name as the samples folder, so it would be
    // changed if the walk fell back to the folder around that file.
    fs.AddFile("/inst/demo.kpr", kProject);
    fs.ClearOperations();
    test_support::MemoryConsole console(50, 200);
    console.set_echo_input(false);
    test_support::MemoryErrorOutput errors;
    InstallerOptions options;
    if (c.given) {
      options = GivenFolders("/inst", c.samples);
    } else {
      // The literals are wrapped in std::string because a braced list in a range-for needs
      // elements of one type, and c.samples is a string.
      for (const std::string& answer : {std::string("/inst"), c.samples, std::string()}) {
        console.AddInput(answer);
      }
    }
    test_support::MemoryTreeWalker tree(fs);
    test_support::MemoryLocks locks(fs, 100);
    EXPECT_EQ(RunInstaller(fs, tree, locks, console, errors, options), kExitFailed);
    EXPECT_EQ(errors.lines(), Strings{"kprinstaller: " + c.samples + ": no such directory"});
    EXPECT_EQ(console.written().find("proceeding"), std::string::npos);
    // The dialogue ends as after "ini file not found!": with the closing
    // prompt when it asked.
    const std::string closing = "Press [RETURN] to end program";
    // Compares two truth values: the closing prompt must be on the page exactly when the answers
    // were typed.
    EXPECT_EQ(console.written().find(closing) != std::string::npos, !c.given);
    EXPECT_TRUE(fs.operations().empty());
    EXPECT_EQ(fs.Contents("/inst/demo.kpr"), kProject);
  }
}

// The page, row by row, each character with its colour.
std::string PageWithColors(const test_support::MemoryConsole& console) {
  std::string page;
  for (int row = 1; row <= console.rows(); ++row) {
    const std::string text = console.Row(row);
    // The bar marks where the text of a row ends. A search for a text plus "|" thus matches only
    // where the row stops right after it.
    page += text + "|";
    // Rows and columns count from 1, so the last character of a row stands in the column equal to
    // its length.
    for (int column = 1; column <= static_cast<int>(text.size()); ++column) {
      page += test_support::MemoryConsole::ColorName(console.ColorAt(column, row));
      page += ",";
    }
    page += "\n";
  }
  return page;
}

// Compares two full runs over equal files, one typed and one with given folders. The pages must
// agree in text and colour except for one row: the closing prompt in the first, the summary in the
// second. Both rows are blanked before the comparison.
TEST_F(InstallerDialogueTest, GivenFoldersShowTheTypedPageWithoutAskingOrWaiting) {
  const auto arrange = [](test_support::MemoryFileSystem& fs) {
    fs.AddFile("/inst/sub/ORVEL.INI", kSettings);
    fs.AddFile("/samples/demo.kpr", kProject);
    // Covers a file in a subfolder, with its extension in capitals and a comment ahead of the
    // first section.
    fs.AddFile("/samples/deep/other.KPR", "; x\r\n[Directories Win32]\r\nLastEditDir=/e\r\n");
  };
  // The typed run, with the answers echoed as a terminal shows them.
  test_support::MemoryFileSystem typed_fs;
  arrange(typed_fs);
  // The echo stays on here, unlike in the fixture's console, because the typed answers must appear
  // on the page as the given ones do.
  test_support::MemoryConsole typed(50, 200);
  for (const char* answer : {"/inst", "/samples", ""}) typed.AddInput(answer);
  test_support::MemoryTreeWalker typed_tree(typed_fs);
  test_support::MemoryLocks typed_locks(typed_fs, 100);
  // Uses the fixture's error output, so the check at the end of the test covers both runs.
  EXPECT_EQ(RunInstaller(typed_fs, typed_tree, typed_locks, typed, errors_), kExitDone);

  arrange(fs_);
  EXPECT_EQ(Run({}, GivenFolders("/inst", "/samples")), kExitDone);
  // No line was read at all, so a run with given folders cannot hang on a missing terminal.
  EXPECT_EQ(console_.read_calls(), 0);
  // The same page up to the closing prompt, which is left out.
  std::string typed_page = PageWithColors(typed);
  const std::string closing = "Press [RETURN] to end program|";
  const size_t closing_at = typed_page.find(closing);
  ASSERT_NE(closing_at, std::string::npos) << typed_page;
  // Cuts from the start of the prompt to just before the newline, which takes the row's colour
  // names along. What remains is "|", the form of an empty row.
  typed_page.replace(closing_at, typed_page.find('\n', closing_at) - closing_at, "|");
  // Where the closing prompt stood, the run without questions says what it did.
  std::string given_page = PageWithColors(console_);
  const std::string summary = "2 project files updated, 0 unchanged, 0 not updated|";
  const size_t summary_at = given_page.find(summary);
  ASSERT_NE(summary_at, std::string::npos) << given_page;
  given_page.replace(summary_at, given_page.find('\n', summary_at) - summary_at, "|");
  EXPECT_EQ(given_page, typed_page);
  EXPECT_EQ(console_.color_changes().back(), Color::kDefault);
  // And the same files, byte for byte.
  EXPECT_EQ(fs_.AllPaths(), typed_fs.AllPaths());
  for (const std::string& path : fs_.AllPaths()) {
    EXPECT_EQ(fs_.Contents(path), typed_fs.Contents(path)) << path;
  }
  EXPECT_TRUE(errors_.lines().empty());
}

TEST_F(InstallerDialogueTest, GivenFoldersWithoutSettingsEndWithoutTheClosingPrompt) {
  EXPECT_EQ(Run({}, GivenFolders("/inst", "/samples")), kExitFailed);
  // The path and its newline are on the page although the console's echo is off: the installer
  // writes a given answer itself. A run that fails this early prints no summary of project files
  // either.
  EXPECT_EQ(console_.written(), std::string("QXOrvel KPR Installer\n\n") + kInstallPrompt +
                                    "/inst\n"
                                    "trying to locate ORVEL.INI\n"
                                    "\n"
                                    "ini file not found!\n");
  EXPECT_EQ(console_.read_calls(), 0);
}

TEST_F(InstallerDialogueTest, DryRunShowsTheDiffsAndTheCountAndChangesNothing) {
  fs_.AddFile("/inst/ORVEL.INI", kSettings);
  fs_.AddFile("/samples/a.kpr", kProject);
  // Already in its final form, so it gets a "proceeding" line but no diff and is not counted.
  fs_.AddFile("/samples/same.kpr", kUpdated);
  // The OS/2 value is right here, but the Win32 section is absent, so the file counts as one that
  // would change.
  fs_.AddFile("/samples/sub/b.kpr", "[Directories OS/2]\r\nLibrary=/q/lib\r\n");
  const std::vector<std::string> paths = fs_.AllPaths();
  // Both passes work on the same files, so the second also shows that the first left them
  // untouched.
  for (const bool given : {false, true}) {
    SCOPED_TRACE(given ? "given folders" : "typed folders");
    test_support::MemoryConsole console(50, 200);
    console.set_echo_input(false);
    InstallerOptions options = GivenFolders("/inst", "/samples", /*dry_run=*/true);
    if (!given) {
      // Takes the answers out again, so that only dry_run is left and the questions are asked.
      options.answers.reset();
      for (const char* answer : {"/inst", "/samples", ""}) console.AddInput(answer);
    }
    fs_.ClearOperations();
    EXPECT_EQ(RunInstaller(fs_, tree_, locks_, console, errors_, options), kExitDone);
    const std::string& written = console.written();
    // In "-1,3 +1,8" the project's three lines face the eight of kUpdated, blank ones included.
    // The second diff starts from two lines and keeps both as context, adding six. File lines keep
    // their own \r\n, while the headers and the dialogue end in \n.
    const std::string walk =
        "proceeding /samples/a.kpr\n"
        "--- /samples/a.kpr\n"
        "+++ /samples/a.kpr\n"
        "@@ -1,3 +1,8 @@\n"
        " [Directories OS/2]\r\n"
        "-Library=old\r\n"
        "-LastEditDir=/old\r\n"
        "+\r\n"
        "+Library=/q/lib\r\n"
        "+\r\n"
        "+[Directories Win32]\r\n"
        "+\r\n"
        "+Library=/q/w32\r\n"
        "+\r\n"
        "proceeding /samples/same.kpr\n"
        "proceeding /samples/sub/b.kpr\n"
        "--- /samples/sub/b.kpr\n"
        "+++ /samples/sub/b.kpr\n"
        "@@ -1,2 +1,8 @@\n"
        " [Directories OS/2]\r\n"
        "+\r\n"
        " Library=/q/lib\r\n"
        "+\r\n"
        "+[Directories Win32]\r\n"
        "+\r\n"
        "+Library=/q/w32\r\n"
        "+\r\n"
        "2 project files would change\n";
    // The count of files is shown either way; only a typed run goes on to the closing prompt.
    const std::string tail = given ? walk : walk + "Press [RETURN] to end program";
    ASSERT_GE(written.size(), tail.size());
    EXPECT_EQ(written.substr(written.size() - tail.size()), tail) << written;
    EXPECT_TRUE(fs_.operations().empty());
    EXPECT_EQ(fs_.AllPaths(), paths);
    EXPECT_EQ(fs_.Contents("/samples/a.kpr"), kProject);
  }
}

TEST_F(InstallerDialogueTest, SecondRunWritesNothing) {
  fs_.AddFile("/inst/ORVEL.INI", kSettings);
  fs_.AddFile("/samples/demo.kpr", kProject);
  fs_.AddFile("/samples/sub/other.kpr", kProject);
  EXPECT_EQ(Run({}, GivenFolders("/inst", "/samples")), kExitDone);
  // The newline in front ties the count to the start of a line, so that a number such as 12 could
  // not match by its last digit.
  EXPECT_NE(console_.written().find("\n2 project files updated, 0 unchanged, 0 not updated\n"),
            std::string::npos)
      << console_.written();
  // Comparing contents alone would miss a file rewritten with the same bytes; the stamp would show
  // it.
  const uint64_t stamp = fs_.ModificationStamp("/samples/demo.kpr");
  fs_.ClearOperations();
  // The console still holds the first page. The search below is not misled by it, because the
  // first summary has other numbers.
  EXPECT_EQ(Run({}, GivenFolders("/inst", "/samples")), kExitDone);
  // The second run tells that it had nothing to do.
  EXPECT_NE(console_.written().find("\n0 project files updated, 2 unchanged, 0 not updated\n"),
            std::string::npos)
      << console_.written();
  EXPECT_TRUE(fs_.operations().empty());
  EXPECT_EQ(fs_.ModificationStamp("/samples/demo.kpr"), stamp);
  EXPECT_EQ(fs_.Contents("/samples/demo.kpr"), kUpdated);
}

// Where a signal comes in a run over two project files.
struct InterruptionCase {
  const char* name;
  int at_read;              // it ends the n-th read of a line (0: none does)
  const char* at_search;    // it comes while this pattern is searched ("": never)
  int at_replace;           // it comes while the n-th project file is replaced (0: never)
  std::string written_end;  // what the run wrote last
  // Whether each project holds the update after the run. A file is expected to be wholly old or
  // wholly new, with nothing in between.
  bool a_updated;
  bool b_updated;
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// InterruptionCase. Failures then show the case's name instead of raw bytes.
void PrintTo(const InterruptionCase& c, std::ostream* out) { *out << c.name; }

// Raises the signal at a chosen read. It keeps a reference to the interruption, which must
// therefore be created before the console and outlive it.
class InterruptingConsole : public test_support::MemoryConsole {
 public:
  InterruptingConsole(test_support::FakeInterruption& interruption, int at_read)
      : MemoryConsole(50, 200), interruption_(interruption), at_read_(at_read) {}
  bool ReadLine(std::string* line) override {
    // Reads are counted from 1, as the count is raised before the comparison, so an at_read of 0
    // matches none.
    if (++reads_ == at_read_) interruption_.signal = SIGTERM;
    // End of input is reported as false too. The installer has to look at the interruption to tell
    // the two apart; otherwise it would add its "end of input" line to the page.
    if (interruption_.signal != 0) return false;  // as the real console gives way
    return MemoryConsole::ReadLine(line);
  }

 private:
  test_support::FakeInterruption& interruption_;
  int at_read_;
  int reads_ = 0;
};

// Raises the signal during file work, where no call fails because of it: the search and the
// replacement still give their normal results, and the installer has to notice the signal by
// itself afterwards.
class InterruptingFileSystem : public test_support::MemoryFileSystem {
 public:
  InterruptingFileSystem(test_support::FakeInterruption& interruption, std::string at_search,
                         int at_replace)
      : interruption_(interruption), at_search_(std::move(at_search)), at_replace_(at_replace) {}
  std::vector<platform::DirEntry> Search(const std::string& pattern, unsigned mask) override {
    if (pattern == at_search_) interruption_.signal = SIGTERM;
    return MemoryFileSystem::Search(pattern, mask);
  }
  bool ReplaceFile(const std::string& path, const std::string& contents) override {
    // The signal is set before the file is written, yet the write is completed. This is how the
    // first project comes out updated in the case that interrupts its replacement.
    if (++replaces_ == at_replace_) interruption_.signal = SIGTERM;
    return MemoryFileSystem::ReplaceFile(path, contents);  // it runs to its end
  }

 private:
  test_support::FakeInterruption& interruption_;
  std::string at_search_;
  int at_replace_;
  int replaces_ = 0;
};

class InterruptedDialogueTest : public testing::TestWithParam<InterruptionCase> {};

TEST_P(InterruptedDialogueTest, EndsAtOnceWithoutAnotherWord) {
  const InterruptionCase& c = GetParam();
  test_support::FakeInterruption interruption;
  InterruptingConsole console(interruption, c.at_read);
  console.set_echo_input(false);
  InterruptingFileSystem fs(interruption, c.at_search, c.at_replace);
  // An empty folder that the search visits before /inst/x, so the signal can come while the
  // settings are still to be found.
  fs.AddDir("/inst/a");
  fs.AddFile("/inst/x/ORVEL.INI", kSettings);
  fs.AddFile("/samples/a.kpr", kProject);
  fs.AddFile("/samples/b.kpr", kProject);
  // All three answers are queued in every case, so a run that ends early does so because of the
  // signal and not for want of input.
  for (const char* answer : {"/inst", "/samples", ""}) console.AddInput(answer);

  test_support::MemoryErrorOutput errors;
  InstallerOptions options;
  options.interruption = &interruption;
  test_support::MemoryTreeWalker tree(fs);
  test_support::MemoryLocks locks(fs, 100);
  // The shell's convention for a process ended by a signal: with SIGTERM as 15, as on Linux, this
  // is 143.
  EXPECT_EQ(RunInstaller(fs, tree, locks, console, errors, options), 128 + SIGTERM);

  const std::string& written = console.written();
  const std::string& end = c.written_end;
  ASSERT_GE(written.size(), end.size()) << written;
  EXPECT_EQ(written.substr(written.size() - end.size()), end) << written;
  EXPECT_EQ(fs.Contents("/samples/a.kpr"), c.a_updated ? kUpdated : kProject);
  EXPECT_EQ(fs.Contents("/samples/b.kpr"), c.b_updated ? kUpdated : kProject);
  EXPECT_EQ(fs.Contents("/inst/x/ORVEL.INI"), kSettings);
  ASSERT_FALSE(console.color_changes().empty());
  EXPECT_EQ(console.color_changes().back(), Color::kDefault);
  // An interruption is silent on the error output as well as on the page.
  EXPECT_TRUE(errors.lines().empty());
}

// The cases follow the course of a run. In SettingsSearch the three "searching" texts run
// together, because written() shows no carriage returns, and the last names the folder whose
// search raised the signal. In ProjectUpdate the first file is finished and the second not begun.
// In ClosingPrompt both are updated, yet the exit code is still that of the signal.
const InterruptionCase kInterruptions[] = {
    {"FirstQuestion", 1, "", 0, std::string("QXOrvel KPR Installer\n\n") + kInstallPrompt, false,
     false},
    {"SettingsSearch", 0, "/inst/a/ORVEL.INI", 0,
     "trying to locate ORVEL.INI\nsearching /inst/.searching /inst/..searching /inst/a", false,
     false},
    {"SecondQuestion", 2, "", 0,
     std::string("trying to read standard directories\n\n") + kSamplesPrompt, false, false},
    {"ProjectUpdate", 0, "", 1, "proceeding /samples/a.kpr\n", true, false},
    {"ClosingPrompt", 3, "", 0, "proceeding /samples/b.kpr\nPress [RETURN] to end program", true,
     true},
};

INSTANTIATE_TEST_SUITE_P(Moments, InterruptedDialogueTest, testing::ValuesIn(kInterruptions),
                         [](const testing::TestParamInfo<InterruptionCase>& info) {
                           // Becomes part of the test's name, so a case name may hold only
                           // letters, digits and underscores and must be unique in the table.
                           return std::string(info.param.name);
                         });

// Another run holds the samples folder: the run says so, changes nothing and
// ends as after a samples folder that does not exist.
TEST_F(InstallerDialogueTest, SamplesFolderInUseChangesNothing) {
  // The answer is what this run is told, while held is the folder as the other run locked it; the
  // two may be spelled differently. A holder of 0 stands for a process that cannot be named, and
  // the message then leaves the number out.
  struct Case {
    const char* name;
    const char* answer;
    const char* held;
    long holder;
    bool given;  // the folders on the command line: no closing prompt
    const char* line;
  };
  // In OtherSpelling, "/SAMPLES/" and "/samples" are the same folder despite case and the final
  // slash, so the lock still applies. The message repeats the answer as it was typed.
  const Case cases[] = {
      {"NamedHolder", "/samples", "/samples", 4711, false,
       "kprinstaller: /samples: in use by another kprinstaller (process 4711)"},
      {"OtherSpelling", "/SAMPLES/", "/samples", 4711, false,
       "kprinstaller: /SAMPLES/: in use by another kprinstaller (process 4711)"},
      {"HolderThatCannotBeTold", "/samples", "/samples", 0, false,
       "kprinstaller: /samples: in use by another kprinstaller"},
      {"GivenFolders", "/samples", "/samples", 4711, true,
       "kprinstaller: /samples: in use by another kprinstaller (process 4711)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::MemoryFileSystem fs;
    test_support::MemoryTreeWalker tree(fs);
    test_support::MemoryConsole console{50, 200};
    console.set_echo_input(false);
    test_support::MemoryLocks locks{fs, 100};
    test_support::MemoryErrorOutput errors;
    fs.AddFile("/inst/ORVEL.INI", kSettings);
    fs.AddFile("/samples/demo.kpr", kProject);
    locks.HoldElsewhere(c.held, c.holder);
    InstallerOptions options;
    if (c.given) {
      options = GivenFolders("/inst", c.answer);
    } else {
      for (const char* answer : {"/inst", c.answer, ""}) console.AddInput(answer);
    }
    fs.ClearOperations();

    EXPECT_EQ(RunInstaller(fs, tree, locks, console, errors, options), kExitFailed);
    // Nothing stands between the prompt and the end of the page, so no project was begun. The
    // given answer is shown with its newline; the typed one is missing because the echo is off.
    const std::string tail = c.given
                                 ? std::string(kSamplesPrompt) + c.answer + "\n"
                                 : std::string(kSamplesPrompt) + "Press [RETURN] to end program";
    const std::string& written = console.written();
    ASSERT_GE(written.size(), tail.size());
    EXPECT_EQ(written.substr(written.size() - tail.size()), tail);
    EXPECT_EQ(console.pending_input(), 0u);
    EXPECT_EQ(errors.lines(), Strings{c.line});
    EXPECT_EQ(fs.Contents("/samples/demo.kpr"), kProject);
    EXPECT_TRUE(fs.operations().empty());
    EXPECT_EQ(console.color_changes().back(), Color::kDefault);
  }
}

// What the locks hold at each question and at the closing prompt.
class LockWatchingConsole : public test_support::MemoryConsole {
 public:
  explicit LockWatchingConsole(test_support::MemoryLocks& locks) : locks_(locks) {}
  bool ReadLine(std::string* line) override {
    // Noted before the read, so the entry shows the locks at the moment the user is being asked.
    held_at_reads.push_back(locks_.Held());
    return MemoryConsole::ReadLine(line);
  }
  // One entry per read, in the order of the reads; an empty entry means that no folder was locked.
  std::vector<Strings> held_at_reads;

 private:
  test_support::MemoryLocks& locks_;
};

TEST_F(InstallerDialogueTest, SamplesFolderIsHeldFromItsAnswerToTheEnd) {
  fs_.AddFile("/inst/ORVEL.INI", kSettings);
  // Spelled with a capital on disk but typed in lower case below; the lock is listed under the
  // spelling on disk.
  fs_.AddFile("/Samples/demo.kpr", kProject);
  // Watches the fixture's locks_, so the same object must be passed to RunInstaller.
  LockWatchingConsole console(locks_);
  for (const char* answer : {"/inst", "/samples", ""}) console.AddInput(answer);
  EXPECT_EQ(RunInstaller(fs_, tree_, locks_, console, errors_), kExitDone);
  // Nothing is held at the two questions, the second of which only asks for the folder. At the
  // closing prompt the lock is still there, although the updates are done.
  EXPECT_EQ(console.held_at_reads, (std::vector<Strings>{{}, {}, {"/Samples"}}));
  // The lock ends with the run itself and not with the life of locks_, which still exists here.
  EXPECT_EQ(locks_.Held(), Strings{});
  EXPECT_TRUE(errors_.lines().empty());
}

}  // namespace
}  // namespace installer
