// The real kprinstaller with options and folders on its command line, in a
// pipe and on a pseudo-terminal.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "installer_run.h"
#include "support/fault_report.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "support/vt_screen.h"

namespace installer_test {
namespace {

using test_support::PipedOptions;
using test_support::PipedResult;
using test_support::PtyOptions;
using test_support::PtyResult;
using test_support::VtScreen;
using test_support::WriteFile;
using Strings = std::vector<std::string>;

// The pseudo-terminal and the VtScreen that replays its output are both given this size; with
// different sizes the replay could place text elsewhere than the program meant.
constexpr int kRows = 60;
constexpr int kColumns = 250;  // wide enough that no line of the temp tree wraps
// A run that should end at once and does not gets killed after this long; the
// test then fails on `timed_out`.
constexpr int kNoWaitTimeoutSeconds = 20;

// The second line of the usage errors tested below; it goes to standard error after the line that
// says what was wrong.
constexpr char kTryHelp[] = "Try 'kprinstaller --help' for more information.\n";
constexpr char kUsageLine[] = "Usage: kprinstaller [--dry-run] [INSTALL-DIR SAMPLES-DIR]\n";

// The search goes on behind the inserted text, so a replacement that contains the pattern is not
// replaced again: "a" to "aa" turns "aba" into "aabaa" and ends. The pattern must not be empty,
// since an empty one matches at each position and the loop would not end.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The sizes are compared first because the subtraction is unsigned and would wrap around for a
// text shorter than the tail.
bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// A settings file below the installation folder and project files of every
// kind below the samples folder: one to rewrite, one already up to date, one
// in a subfolder, a hidden one and a file that is no project.
void MakeFixture(const std::string& root) {
  // The file lies one folder down, so a run has to descend from the installation folder to find
  // its settings.
  WriteFile(root + "/inst/cfg/ORVEL.INI", kSettings);
  // The summaries expected below follow from these files. demo.kpr, .hidden.kpr and Sub/lower.KPR
  // change, same.kpr does not and readme.txt is not counted, which gives 3 updated and 1
  // unchanged, then 0 and 4 on a second run. A project file added here changes those numbers.
  WriteFile(root + "/samples/demo.kpr", kProject);
  WriteFile(root + "/samples/same.kpr", kUpdatedProject);
  WriteFile(root + "/samples/.hidden.kpr", kProject);
  WriteFile(root + "/samples/Sub/lower.KPR", "[Directories OS/2]\r\nlastEditDir=x\r\n");
  WriteFile(root + "/samples/readme.txt", kProject);
}

// Googletest builds a new fixture object for each test, so each one starts with its own temporary
// folder and the trees of two tests cannot mix.
class KprinstallerCommandLineTest : public testing::Test {
 protected:
  std::string Inst() const { return tmp_.Sub("inst"); }
  std::string Samples() const { return tmp_.Sub("samples"); }

  // Checks what must hold for a piped run whatever its arguments, and leaves exit code and texts
  // to the caller. These are EXPECT checks because the fatal ASSERT ones need a function that
  // returns void.
  PipedResult Piped(const Strings& args, const std::string& input = "", bool close_stdin = false) {
    PipedOptions options;
    options.close_stdin = close_stdin;
    PipedResult result = RunPiped(input, options, args);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.out.find('\x1b'), std::string::npos) << "escape sequence in plain output";
    return result;
  }

  // On a terminal, with input fed line by line as it is read.
  PtyResult OnPty(const Strings& args, const std::string& input, VtScreen* screen,
                  int timeout_seconds = 60) {
    PtyOptions options;
    options.rows = kRows;
    options.columns = kColumns;
    options.feed_when_reading = true;
    // Tests that give no input pass the short limit, so that a program waiting for an answer fails
    // soon instead of after a minute.
    options.timeout_seconds = timeout_seconds;
    PtyResult result = RunOnPty(input, options, {}, args);
    EXPECT_FALSE(result.timed_out);
    // The whole output is replayed once the run is over. The screen belongs to the caller, who can
    // then examine text and colours.
    screen->Feed(result.output);
    // A sequence the screen does not understand would leave its picture unlike a real terminal's,
    // and the page comparisons would mean little.
    EXPECT_TRUE(screen->unhandled().empty());
    return result;
  }

  test_support::TempDir tmp_;
};

TEST_F(KprinstallerCommandLineTest, HelpVersionAndUsageErrorsEndAtOnceTouchingNothing) {
  // Several cases below name these folders next to a bad option or --help. The project is out of
  // date on purpose: a run that went ahead with the update would rewrite it and show in the tree
  // state.
  WriteFile(Inst() + "/ORVEL.INI", kSettings);
  WriteFile(Samples() + "/demo.kpr", kProject);
  const auto before = TreeState(tmp_.path());
  // This output becomes the expected text of the other ways to ask for help, so its content is
  // checked here, before the table uses it. The assertion on the first line keeps a broken text
  // from serving as the model.
  const PipedResult help = Piped({"--help"});
  ASSERT_EQ(help.out.rfind(kUsageLine, 0), 0u) << help.out;
  for (const char* part : {"\n  --dry-run ", "\n  -h, --help ", "\n  --version ", "\nExit codes:\n",
                           "\n  0  ", "\n  1  ", "\n  2  "}) {
    EXPECT_NE(help.out.find(part), std::string::npos) << part;
  }
  // In each row either `out` or `err` is empty: help and version write to standard output and exit
  // with 0, usage errors write to standard error and exit with 2. The terminal check below relies
  // on this.
  const struct {
    const char* name;
    Strings args;
    int exit_code;
    std::string out;
    std::string err;
  } cases[] = {
      {"--help", {"--help"}, 0, help.out, ""},
      {"-h", {"-h"}, 0, help.out, ""},
      {"--help before folders", {"--help", Inst(), Samples()}, 0, help.out, ""},
      {"--version", {"--version"}, 0, "kprinstaller (QXOrvel) 1.0\n", ""},
      {"unknown option",
       {"--x"},
       2,
       "",
       std::string("kprinstaller: unknown option --x\n") + kTryHelp},
      {"unknown option after --dry-run",
       {"--dry-run", "--verbose", Inst(), Samples()},
       2,
       "",
       std::string("kprinstaller: unknown option --verbose\n") + kTryHelp},
      {"one folder",
       {Inst()},
       2,
       "",
       std::string("kprinstaller: missing SAMPLES-DIR (give both folders or neither)\n") +
           kTryHelp},
      {"one folder with --dry-run",
       {"--dry-run", Inst()},
       2,
       "",
       std::string("kprinstaller: missing SAMPLES-DIR (give both folders or neither)\n") +
           kTryHelp},
      // Options stand anywhere, so they are judged anywhere.
      {"--help after the folders", {Inst(), Samples(), "--help"}, 0, help.out, ""},
      {"unknown option after the folders",
       {Inst(), Samples(), "--dry"},
       2,
       "",
       std::string("kprinstaller: unknown option --dry\n") + kTryHelp},
      {"flag with a value",
       {"--dry-run=yes", Inst(), Samples()},
       2,
       "",
       std::string("kprinstaller: option --dry-run takes no value\n") + kTryHelp},
      {"an option of another tool for a folder",
       {"-n", Samples()},
       2,
       "",
       std::string("kprinstaller: unknown option -n\n") + kTryHelp},
      {"three folders",
       {Inst(), Samples(), Inst()},
       2,
       "",
       std::string("kprinstaller: unexpected argument ") + Inst() + "\n" + kTryHelp},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PipedResult piped = Piped(c.args);
    EXPECT_EQ(piped.exit_code, c.exit_code);
    EXPECT_EQ(piped.out, c.out);
    EXPECT_EQ(piped.err, c.err);

    // No input at all on a terminal: a program that waited would be killed.
    VtScreen screen(kRows, kColumns);
    const PtyResult pty = OnPty(c.args, "", &screen, kNoWaitTimeoutSeconds);
    EXPECT_EQ(pty.exit_code, c.exit_code);
    // A pseudo-terminal merges both streams and turns "\n" into "\r\n". Joining the two expected
    // texts needs no thought about their order, since one of them is empty.
    EXPECT_EQ(ReplaceAll(pty.output, "\r\n", "\n"), c.out + c.err);
    EXPECT_EQ(pty.output.find('\x1b'), std::string::npos);
    // The snapshot is compared after each case, so a case that changes the tree also makes the
    // later ones fail; the first one reported is the one to look at.
    EXPECT_EQ(TreeState(tmp_.path()), before);
  }
}

// --dry-run between or after the folders is the same dry run; a second real
// run tells that it had nothing to do.
TEST_F(KprinstallerCommandLineTest, OptionsAfterTheFoldersAndTheSummaryLine) {
  MakeFixture(tmp_.path());
  const auto before = TreeState(tmp_.path());
  // The third form has "--" behind the option, so --dry-run still counts as an option and the two
  // folders follow as plain arguments.
  for (const Strings& args :
       {Strings{Inst(), "--dry-run", Samples()}, Strings{Inst(), Samples(), "--dry-run"},
        Strings{"--dry-run", "--", Inst(), Samples()}}) {
    const PipedResult dry = Piped(args, "", true);
    EXPECT_EQ(dry.exit_code, 0);
    // The three files are demo.kpr, .hidden.kpr and Sub/lower.KPR; same.kpr already has the layout
    // an update would write.
    EXPECT_TRUE(EndsWith(dry.out, "\n3 project files would change\n")) << dry.out;
    EXPECT_EQ(TreeState(tmp_.path()), before);
  }
  // The dry runs left the tree alone, so this run still finds three files to rewrite. It must come
  // before the second run, whose count of 4 unchanged is these three and same.kpr.
  const PipedResult first = Piped({Inst(), Samples()}, "", true);
  EXPECT_EQ(first.exit_code, 0);
  EXPECT_TRUE(EndsWith(first.out, "\n3 project files updated, 1 unchanged, 0 not updated\n"))
      << first.out;
  const PipedResult second = Piped({Inst(), Samples()}, "", true);
  EXPECT_EQ(second.exit_code, 0);
  EXPECT_TRUE(EndsWith(second.out, "\n0 project files updated, 4 unchanged, 0 not updated\n"))
      << second.out;
}

// After "--" a folder that begins with "-" is a folder: searched, not refused.
TEST_F(KprinstallerCommandLineTest, DashedFolderAfterDashDashIsAFolder) {
  // Without "--" the same "-n" is a usage error with exit code 2. Here it is taken as a relative
  // path, which does not exist in the working directory, so the search for the settings fails with
  // exit code 1.
  const PipedResult result = Piped({"--", "-n", Samples()}, "", true);
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_TRUE(EndsWith(result.out, "\nini file not found!\n")) << result.out;
  EXPECT_EQ(result.err, "kprinstaller: \"-n\": no such directory\n");
}

// A project file that cannot be rewritten is counted as not updated.
TEST_F(KprinstallerCommandLineTest, SummaryCountsTheFilesNotUpdated) {
  MakeFixture(tmp_.path());
  // A named pipe has the right extension but is not a regular file. Opening one to read blocks
  // until a writer comes, so a run that tried would hang and fail the timeout check in Piped.
  ASSERT_EQ(mkfifo((Samples() + "/fifo.kpr").c_str(), 0644), 0);
  const PipedResult result = Piped({Inst(), Samples()}, "", true);
  // One file that was not updated is enough for exit code 1, although the other three were
  // rewritten, as the summary line shows.
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err,
            "kprinstaller: " + Samples() + "/fifo.kpr: not updated: not a regular file\n");
  EXPECT_TRUE(EndsWith(result.out, "\n3 project files updated, 1 unchanged, 1 not updated\n"))
      << result.out;
}

// The settings search of a run without questions shows the folders it
// enters, never "." and ".." nor plain files; the dialogue keeps its page.
TEST_F(KprinstallerCommandLineTest, GivenFoldersSearchShowsOnlyFolders) {
  // Two folders without settings come before the one that has them, and both hold a plain file.
  // The search thus has something to leave out of its output before it ends in "c".
  WriteFile(Inst() + "/a/readme.txt", "");
  WriteFile(Inst() + "/a/b/notes.txt", "");
  WriteFile(Inst() + "/c/ORVEL.INI", kSettings);
  WriteFile(Samples() + "/demo.kpr", kProject);
  const PipedResult given = Piped({Inst(), Samples()}, "", true);
  EXPECT_EQ(given.exit_code, 0);
  std::string searching;
  // Collects the matching lines with their newline, in the order printed. With "searching " at 10
  // and the newline at 30, the length is 30 + 1 - 10 = 21 characters.
  for (size_t at = given.out.find("searching "); at != std::string::npos;
       at = given.out.find("searching ", at + 1)) {
    searching += given.out.substr(at, given.out.find('\n', at) + 1 - at);
  }
  // The exact string also fixes the order: "a/b" is entered before "c", so the search goes down
  // into a folder before it moves on to the next one.
  EXPECT_EQ(searching, "searching " + Inst() + "/a\nsearching " + Inst() + "/a/b\nsearching " +
                           Inst() + "/c\n");
  // The same folders typed as answers: here the "." entry and the plain file must be listed, which
  // shows that the two ways to start differ on purpose.
  const PipedResult typed = Piped({}, Inst() + "\n" + Samples() + "\n\n");
  EXPECT_NE(typed.out.find("searching " + Inst() + "/.\n"), std::string::npos) << typed.out;
  EXPECT_NE(typed.out.find("searching " + Inst() + "/a/readme.txt\n"), std::string::npos);
}

// Runs the same update twice on equal trees, once with typed answers and once with the folders as
// arguments. The typed run's output is then edited step by step into what the other run should
// print, so a change to the page itself needs no change here.
TEST_F(KprinstallerCommandLineTest, GivenFoldersWriteTheSameBytesAsTheTypedDialogue) {
  const std::string typed = tmp_.Sub("typed");
  const std::string given = tmp_.Sub("given");  // as long as "typed", so the pages line up
  MakeFixture(typed);
  MakeFixture(given);
  // The two folders answer the questions and the blank line answers the closing prompt.
  const PipedResult typed_run = Piped({}, typed + "/inst\n" + typed + "/samples\n\n");
  EXPECT_EQ(typed_run.exit_code, 0);
  // Nothing is read: with standard input closed a question would end the run.
  const PipedResult given_run = Piped({given + "/inst", given + "/samples"}, "", true);
  EXPECT_EQ(given_run.exit_code, 0);
  EXPECT_EQ(given_run.err, "");
  // Only paths and contents are compared. TreeState would not do, as inodes and times differ
  // between two separate trees.
  EXPECT_EQ(TreeContents(given), TreeContents(typed));
  EXPECT_NE(TreeContents(given)["samples/demo.kpr"], kProject);  // it did update

  // The typed page with each answer behind its prompt and no closing prompt.
  std::string expected = ReplaceAll(typed_run.out, typed, given);
  // Piped answers are not echoed, so the typed page has a bare newline behind the prompt. The run
  // with given folders prints the folder there itself.
  expected =
      ReplaceAll(expected, std::string(kInstallPrompt) + "\n", kInstallPrompt + given + "/inst\n");
  expected = ReplaceAll(expected, std::string(kSamplesPrompt) + "\n",
                        kSamplesPrompt + given + "/samples\n");
  // In place of the closing prompt, what the run did. The settings search
  // shows only the folders it enters, not "." and "..".
  const std::string closing = std::string(kClosingPrompt) + "\n";
  // Must hold before the resize below, which cuts by length alone and would wrap around on a
  // shorter text.
  ASSERT_TRUE(EndsWith(expected, closing)) << expected;
  expected.resize(expected.size() - closing.size());
  expected += "3 project files updated, 1 unchanged, 0 not updated\n";
  // The newline in the pattern matters: without it "/." would also match the start of "/.." and
  // leave a stray "." and newline on the page.
  expected = ReplaceAll(expected, "searching " + given + "/inst/.\n", "");
  expected = ReplaceAll(expected, "searching " + given + "/inst/..\n", "");
  EXPECT_EQ(given_run.out, expected);
}

// The page row by row, each character followed by its colour code; `from`
// is read as `to`, which must be as long.
std::string PageWithColors(const VtScreen& screen, const std::string& from, const std::string& to) {
  // Equal lengths are needed because the colour is looked up by the column of the replaced text on
  // the original screen. Screen columns count from 1 and the string from 0, hence the minus one. A
  // white "a" becomes "a97 ". Rows without text are skipped, so this does not show how many blank
  // rows lie between two others.
  std::string page;
  for (int row = 1; row <= screen.rows(); ++row) {
    const std::string text = ReplaceAll(screen.Row(row), from, to);
    if (text.empty()) continue;
    for (int column = 1; column <= static_cast<int>(text.size()); ++column) {
      page += text[static_cast<size_t>(column - 1)];
      page += std::to_string(screen.ColorAt(column, row)) + " ";
    }
    page += "\n";
  }
  return page;
}

// The counterpart of the piped comparison above, on a terminal: it compares the finished screens
// with their colours instead of the bytes, so the two runs may reach the same page by different
// sequences.
TEST_F(KprinstallerCommandLineTest, GivenFoldersShowTheTypedPageOnTheTerminal) {
  const std::string typed = tmp_.Sub("typed");
  const std::string given = tmp_.Sub("given");
  MakeFixture(typed);
  MakeFixture(given);
  VtScreen typed_screen(kRows, kColumns);
  EXPECT_EQ(OnPty({}, typed + "/inst\n" + typed + "/samples\n\n", &typed_screen).exit_code, 0);
  // No input: a question or a wait would hang until the run is killed.
  VtScreen given_screen(kRows, kColumns);
  const PtyResult given_run =
      OnPty({given + "/inst", given + "/samples"}, "", &given_screen, kNoWaitTimeoutSeconds);
  EXPECT_EQ(given_run.exit_code, 0);
  // The run must leave the terminal in its default colour, or whatever is printed after it would
  // be coloured too.
  EXPECT_EQ(given_screen.color(), VtScreen::kDefaultColor);

  std::string expected = PageWithColors(typed_screen, typed, given);
  // Finds the last row that begins with "P", the one with "Press [RETURN]". The full prompt cannot
  // be searched for, because colour codes stand between its letters. Keeping closing + 1
  // characters keeps the newline that ends the row before.
  const size_t closing = expected.rfind("\nP");
  ASSERT_NE(closing, std::string::npos);
  expected.resize(closing + 1);  // the closing prompt's row is left out
  // In its place the run without questions says what it did, in white.
  const std::string summary = "3 project files updated, 1 unchanged, 0 not updated";
  // Builds the summary row in the form PageWithColors gives, each character with 97 and a space
  // behind it, so "3 p" becomes "397  97 p97 ".
  for (const char c : summary) expected += std::string(1, c) + "97 ";
  expected += "\n";
  EXPECT_EQ(PageWithColors(given_screen, typed, given), expected);
  // Compares the plain text as well, with the summary in the place of the closing prompt.
  EXPECT_EQ(given_screen.Text(),
            ReplaceAll(ReplaceAll(typed_screen.Text(), typed, given), kClosingPrompt, summary));
  EXPECT_EQ(TreeContents(given), TreeContents(typed));
}

// Covers a project with sections to rewrite, one already up to date and one in a subfolder, with
// given and with typed folders. Neither case writes anything, so both can use the same tree.
TEST_F(KprinstallerCommandLineTest, DryRunChangesNothingAndShowsEachDiff) {
  WriteFile(Inst() + "/ORVEL.INI", kSettings);
  WriteFile(Samples() + "/demo.kpr", kProject);
  WriteFile(Samples() + "/same.kpr", kUpdatedProject);
  WriteFile(Samples() + "/sub/b.kpr", "[Directories OS/2]\r\nLastEditDir=x\r\n");
  const auto before = TreeState(tmp_.path());
  const std::string s = Samples();
  // The numbers in a hunk header must fit the lines below it. For demo.kpr, 4 kept and 3 removed
  // lines make the 7 old ones, and 4 kept and 9 added make the 13 new ones; for b.kpr it is 1 + 1
  // = 2 and 1 + 8 = 9. Diff lines keep the "\r\n" of the project file while the headers end in
  // "\n". same.kpr is visited but has no diff, so the count is 2.
  const std::string walk = "proceeding " + s + "/demo.kpr\n--- " + s + "/demo.kpr\n+++ " + s +
                           "/demo.kpr\n"
                           "@@ -1,7 +1,13 @@\n"
                           "-; sample project\r\n"
                           " [Directories OS/2]\r\n"
                           "-Library = D:\\Old\\LIB\r\n"
                           "-LastEditDir=D:\\Old\\SRC\r\n"
                           " \r\n"
                           "+Library=/q/lib\r\n"
                           "+Units=/q/units\r\n"
                           "+\r\n"
                           " [Options]\r\n"
                           "+\r\n"
                           " Debug=1\r\n"
                           "+\r\n"
                           "+[Directories Win32]\r\n"
                           "+\r\n"
                           "+Library=/q/w32lib\r\n"
                           "+\r\n"
                           "proceeding " +
                           s + "/same.kpr\nproceeding " + s + "/sub/b.kpr\n--- " + s +
                           "/sub/b.kpr\n+++ " + s +
                           "/sub/b.kpr\n"
                           "@@ -1,2 +1,9 @@\n"
                           " [Directories OS/2]\r\n"
                           "-LastEditDir=x\r\n"
                           "+\r\n"
                           "+Library=/q/lib\r\n"
                           "+Units=/q/units\r\n"
                           "+\r\n"
                           "+[Directories Win32]\r\n"
                           "+\r\n"
                           "+Library=/q/w32lib\r\n"
                           "+\r\n"
                           "2 project files would change\n";
  // The tail is compared from the samples prompt on, which leaves out the search for the settings.
  // With typed folders the count of files is still printed, and the closing prompt follows it.
  const struct {
    const char* name;
    Strings args;
    std::string input;
    std::string tail;
  } cases[] = {
      {"given folders", {"--dry-run", Inst(), Samples()}, "", kSamplesPrompt + s + "\n" + walk},
      {"typed folders",
       {"--dry-run"},
       Inst() + "\n" + s + "\n\n",
       kSamplesPrompt + ("\n" + walk) + kClosingPrompt + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PipedResult result = Piped(c.args, c.input);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(EndsWith(result.out, c.tail)) << result.out;
    EXPECT_EQ(TreeState(tmp_.path()), before);
  }
}

TEST_F(KprinstallerCommandLineTest, SecondRunChangesNoTimeStampOrInode) {
  // The fixture goes one level down, so that the hard link made below lies outside the samples
  // folder but still inside the tree that is compared.
  MakeFixture(tmp_.Sub("tree"));
  const std::string inst = tmp_.Sub("tree/inst");
  const std::string samples = tmp_.Sub("tree/samples");
  ASSERT_EQ(Piped({inst, samples}).exit_code, 0);
  // A hard link to an updated file must survive the second run.
  ASSERT_EQ(link((samples + "/demo.kpr").c_str(), tmp_.Sub("demo.kpr.link").c_str()), 0);
  // Taken after the first run and after the link, since both change the tree. A file replaced as a
  // whole would get a new inode and part from its link, which the comparison shows even when the
  // contents are equal.
  const auto before = TreeState(tmp_.path());
  const struct {
    const char* name;
    Strings args;
    std::string input;
  } cases[] = {
      {"given folders", {inst, samples}, ""},
      {"typed folders", {}, inst + "\n" + samples + "\n\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PipedResult result = Piped(c.args, c.input);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.err, "");
    // Shows that the project was really visited; an unchanged tree would otherwise also fit a run
    // that never reached the samples.
    EXPECT_NE(result.out.find("proceeding " + samples + "/demo.kpr\n"), std::string::npos);
    EXPECT_EQ(TreeState(tmp_.path()), before);
  }
}

TEST_F(KprinstallerCommandLineTest, MissingSamplesFolderTouchesNothingAndExitsOne) {
  WriteFile(Inst() + "/ORVEL.INI", kSettings);
  WriteFile(Samples() + "/demo.kpr", kProject);
  // The parent "no" does not exist either. A run that created the missing folders would add
  // entries to the tree state.
  const std::string missing = tmp_.Sub("no/such");
  const auto before = TreeState(tmp_.path());
  test_support::ReportFault(test_support::fault_area::kFailedUpdates,
                            "a samples folder that does not exist",
                            "kprinstaller with the folders given, given with --dry-run, and typed");
  // Each tail ends right behind the samples prompt, or with the closing prompt after it, so no
  // project is visited and no summary is printed. The typed run still waits for its last newline
  // before it ends.
  const struct {
    const char* name;
    Strings args;
    std::string input;
    std::string tail;
  } cases[] = {
      {"given folders", {Inst(), missing}, "", kSamplesPrompt + missing + "\n"},
      {"given folders, dry run",
       {"--dry-run", Inst(), missing},
       "",
       kSamplesPrompt + missing + "\n"},
      {"typed folders",
       {},
       Inst() + "\n" + missing + "\n\n",
       kSamplesPrompt + std::string("\n") + kClosingPrompt + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PipedResult result = Piped(c.args, c.input);
    // A missing folder is a failure of the run and gives 1, unlike the 2 of a command line that
    // cannot be understood. This holds for the dry run too.
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err, "kprinstaller: " + missing + ": no such directory\n");
    EXPECT_TRUE(EndsWith(result.out, c.tail)) << result.out;
    EXPECT_EQ(TreeState(tmp_.path()), before);
    test_support::ReportObserved(
        std::string(c.name) + ": " + test_support::Ending(result) + ", " +
        test_support::Stderr(result.err) + ", " +
        test_support::Held(TreeState(tmp_.path()) == before, "every file and folder as it was"));
  }
}

}  // namespace
}  // namespace installer_test
