// The real kprinstaller on a pseudo-terminal: the page as a user sees it, with
// its colours and the status line that overwrites itself.
#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "installer_run.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "support/vt_screen.h"

namespace installer_test {
namespace {

using test_support::MakeDirs;
using test_support::PtyOptions;
using test_support::PtyResult;
using test_support::ReadFile;
using test_support::VtScreen;
using test_support::WriteFile;
using test_support::WriteFileWithMode;

constexpr int kRows = 40;
constexpr int kColumns = 250;  // wide enough that no line of the temp tree wraps
constexpr int kDefault = VtScreen::kDefaultColor;
// These are the terminal's own SGR foreground codes, so the same numbers turn up in the raw
// stream, 97 for example as \x1b[97m.
constexpr int kWhite = 97;
constexpr int kLightBlue = 94;
constexpr int kLightRed = 91;

// The screen is created with the test and drawn by Run, so row numbers count from the first line
// of the test's single run. A second Run in one test would go on drawing where the first one
// stopped.
class KprinstallerPtyTest : public testing::Test {
 protected:
  KprinstallerPtyTest() : screen_(kRows, kColumns) {}

  std::string Inst() const { return tmp_.Sub("inst"); }
  std::string Samples() const { return tmp_.Sub("samples"); }

  // Types `input` at the program and replays its output on screen_. The terminal gets the size
  // that screen_ was built with; otherwise the two would wrap lines at different columns and the
  // cell checks would look in the wrong place. The raw bytes stay in the result for what the drawn
  // page cannot show.
  PtyResult Run(const std::string& input, bool send_eof = false,
                const std::map<std::string, std::string>& env = {}) {
    PtyOptions options;
    options.rows = kRows;
    options.columns = kColumns;
    options.feed_when_reading = true;
    options.send_eof = send_eof;
    PtyResult result = RunOnPty(input, options, env);
    EXPECT_FALSE(result.timed_out);
    screen_.Feed(result.output);
    // A sequence that the emulator does not know could leave the page drawn wrongly, so it is
    // reported here. EXPECT is used because ASSERT cannot stand in a function that returns a
    // value.
    EXPECT_TRUE(screen_.unhandled().empty());
    return result;
  }

  // Every cell of `row` from `from` to `to` (1-based, inclusive) has `color`.
  void ExpectColors(int row, int from, int to, int color) {
    for (int column = from; column <= to; ++column) {
      // ColorAt takes the column first, the reverse of this helper's own order.
      EXPECT_EQ(screen_.ColorAt(column, row), color) << "row " << row << " column " << column;
    }
  }

  test_support::TempDir tmp_;
  VtScreen screen_;
};

TEST_F(KprinstallerPtyTest, PageColoursAndTheOverwrittenStatusLine) {
  WriteFile(Inst() + "/bin/a_rather_long_tool_name_that_is_cleared_later", "");
  WriteFile(Inst() + "/cfg/ide/ORVEL.INI", kSettings);
  WriteFile(Samples() + "/demo.kpr", kProject);
  // Three answers are typed: the installation folder, the samples folder, and an empty line for
  // the closing prompt.
  const PtyResult result = Run(Inst() + "\n" + Samples() + "\n\n");
  EXPECT_EQ(result.exit_code, 0);

  const std::string install_line = kInstallPrompt + Inst();
  const std::string status_line = "searching " + Inst() + "/cfg/ide";
  const std::string samples_line = kSamplesPrompt + Samples();
  const std::string proceeding_line = "proceeding " + Samples() + "/demo.kpr";
  // The colour checks below rely on the rows of this text: 1 banner, 3 installation prompt, 4
  // "trying to locate", 5 status line, 6 "found", 9 samples prompt, 10 "proceeding", 11 closing
  // prompt. A line added here shifts the ones after it. Row 5 shows the last folder searched,
  // since the earlier ones were overwritten.
  EXPECT_EQ(screen_.Text(), std::string(kBanner) + "\n\n" + install_line +
                                "\ntrying to locate ORVEL.INI\n" + status_line + "\nfound " +
                                Inst() +
                                "/cfg/ide/ORVEL.INI\n"
                                "trying to read standard directories\n\n" +
                                samples_line + "\n" + proceeding_line + "\n" + kClosingPrompt);

  // Byte counts serve as column numbers here, which holds while each character of the prompt and
  // the paths takes one byte and one cell.
  const int prompt_length = static_cast<int>(std::string(kInstallPrompt).size());
  ExpectColors(1, 1, 21, kDefault);  // the banner keeps the terminal's colour
  ExpectColors(3, 1, prompt_length, kWhite);
  ExpectColors(3, prompt_length + 1, static_cast<int>(install_line.size()), kLightBlue);
  ExpectColors(4, 1, 26, kWhite);
  ExpectColors(5, 1, 10, kWhite);
  // "searching " fills columns 1 to 10, so the path starts at 11; "proceeding " is one longer and
  // its path starts at 12.
  ExpectColors(5, 11, static_cast<int>(status_line.size()), kLightRed);
  ExpectColors(6, 1, 6, kWhite);
  ExpectColors(10, 1, 11, kWhite);
  ExpectColors(10, 12, static_cast<int>(proceeding_line.size()), kLightRed);
  ExpectColors(11, 1, 29, kWhite);

  // The raw stream: each status line is cleared behind it and the cursor sent
  // back to column 1; the default colour is restored last.
  EXPECT_NE(result.output.find("searching \x1b[91m" + Inst() + "/bin\x1b[97m\x1b[K\r"),
            std::string::npos);
  // The echo of typed text takes the current colour, so light blue has to be set straight after
  // the prompt.
  EXPECT_NE(result.output.find("\x1b[97m" + std::string(kInstallPrompt) + "\x1b[94m"),
            std::string::npos);
  const size_t last_escape = result.output.rfind('\x1b');
  ASSERT_NE(last_escape, std::string::npos);
  // The comparison runs to the end of the output, so it also proves that nothing is printed after
  // the colour is restored.
  EXPECT_EQ(result.output.substr(last_escape), "\x1b[39m");
  EXPECT_EQ(screen_.color(), kDefault);
  EXPECT_EQ(ReadFile(Samples() + "/demo.kpr"), kUpdatedProject);
}

TEST_F(KprinstallerPtyTest, NoColorLeavesOutTheColourSequencesOnly) {
  WriteFile(Inst() + "/sub/ORVEL.INI", kSettings);
  WriteFile(Samples() + "/demo.kpr", kProject);
  const PtyResult result = Run(Inst() + "\n" + Samples() + "\n\n", false, {{"NO_COLOR", "1"}});
  EXPECT_EQ(result.exit_code, 0);
  // One prefix covers the codes 91, 94 and 97. The erase sequence \x1b[K does not match it and
  // must still be sent, or a longer status line would show behind a shorter one.
  EXPECT_EQ(result.output.find("\x1b[9"), std::string::npos);
  EXPECT_EQ(result.output.find("\x1b[39m"), std::string::npos);
  EXPECT_NE(result.output.find("searching " + Inst() + "/sub\x1b[K\r"), std::string::npos);
  EXPECT_EQ(ReadFile(Samples() + "/demo.kpr"), kUpdatedProject);
}

TEST_F(KprinstallerPtyTest, EndOfInputAtTheSamplesQuestion) {
  WriteFile(Inst() + "/ORVEL.INI", kSettings);
  WriteFile(Samples() + "/demo.kpr", kProject);
  const FileState project = StateOf(Samples() + "/demo.kpr");
  // Only the first question is answered; the end of input then meets the samples question.
  const PtyResult result = Run(Inst() + "\n", /*send_eof=*/true);
  EXPECT_EQ(result.exit_code, 1);
  const std::string text = screen_.Text();
  // The page shows rows without their trailing blanks.
  std::string prompt = kSamplesPrompt;
  prompt.pop_back();
  const std::string tail = prompt + "\nend of input: nothing changed";
  // Without this check the unsigned subtraction below would wrap around on a short page and substr
  // would throw.
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
  EXPECT_EQ(StateOf(Samples() + "/demo.kpr"), project);
  EXPECT_EQ(screen_.color(), kDefault);
}

TEST_F(KprinstallerPtyTest, ErrorReportOnTheTerminal) {
  WriteFile(Inst() + "/ORVEL.INI", kSettings);
  WriteFileWithMode(Samples() + "/locked.kpr", kProject, 0444);
  // The run stops at this file: the expected tail ends with the reason, with no closing prompt
  // after it. The refusal is expected whoever runs the test, root included.
  const PtyResult result = Run(Inst() + "\n" + Samples() + "\n\n");
  EXPECT_EQ(result.exit_code, 1);
  const std::string text = screen_.Text();
  // Standard error shares the terminal: the file and the reason follow the report.
  const std::string tail = "proceeding " + Samples() +
                           "/locked.kpr\nException occured: Cannot open ini-file.\n"
                           "Program is terminated.\n"
                           "kprinstaller: " +
                           Samples() + "/locked.kpr: Permission denied";
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
  EXPECT_EQ(screen_.color(), kDefault);
  EXPECT_EQ(ReadFile(Samples() + "/locked.kpr"), kProject);
}

std::vector<std::string> ScreenLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The files are staged on other threads while the walk goes on; a file that
// cannot be rewritten is still told right below its own line.
TEST_F(KprinstallerPtyTest, FileThatCannotBeRewrittenIsToldInItsPlace) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  WriteFile(Inst() + "/ORVEL.INI", kSettings);
  WriteFile(Samples() + "/a.kpr", kProject);
  WriteFile(Samples() + "/b.kpr", kProject);
  WriteFile(Samples() + "/later/d.kpr", kProject);
  const std::string full = Samples() + "/full";
  // The mount point has to exist before the mount, and c.kpr has to be written after it, or the
  // tmpfs would hide the file.
  MakeDirs(full);
  // One page, which the project file takes: no room for its new contents.
  if (mount("tmpfs", full.c_str(), "tmpfs", 0, "size=4k") != 0) GTEST_SKIP() << "no tmpfs";
  // Being local to the test, this unmounts on each way out, a failed ASSERT included, and before
  // the fixture's tmp_ is destroyed. MNT_DETACH takes the mount away even while something still
  // uses it.
  struct Unmount {
    std::string dir;
    ~Unmount() { umount2(dir.c_str(), MNT_DETACH); }
  } unmount{full};
  WriteFile(full + "/c.kpr", kProject);
  const PtyResult result = Run(Inst() + "\n" + Samples() + "\n\n");
  EXPECT_EQ(result.exit_code, 1);
  const std::vector<std::string> lines = ScreenLines(screen_.Text());
  std::vector<std::string> walk;
  for (const std::string& line : lines) {
    // Keeps the lines that name a path in the samples folder. The prompt line names it too,
    // because the typed answer is echoed there, and is left out by its wording.
    if (line.find(Samples()) != std::string::npos && line.find("where are") == std::string::npos) {
      walk.push_back(line);
    }
  }
  const std::string c_line = "proceeding " + full + "/c.kpr";
  const std::string d_line = "proceeding " + Samples() + "/later/d.kpr";
  // The folders full/ and later/ may be walked in either order, but the report must follow
  // directly on the line of c.kpr. The files at the top, a.kpr and b.kpr, come before both.
  const std::vector<std::string> c_then_d = {
      c_line, "kprinstaller: " + full + "/c.kpr: not updated: No space left on device", d_line};
  const std::vector<std::string> d_then_c = {
      d_line, c_line, "kprinstaller: " + full + "/c.kpr: not updated: No space left on device"};
  const std::vector<std::string> head = {"proceeding " + Samples() + "/a.kpr",
                                         "proceeding " + Samples() + "/b.kpr"};
  // Four "proceeding" lines and one report. It is an ASSERT because the iterators below step two
  // entries in.
  ASSERT_EQ(walk.size(), 5u) << screen_.Text();
  EXPECT_EQ(std::vector<std::string>(walk.begin(), walk.begin() + 2), head);
  const std::vector<std::string> tail(walk.begin() + 2, walk.end());
  EXPECT_TRUE(tail == c_then_d || tail == d_then_c) << screen_.Text();
  EXPECT_EQ(ReadFile(Samples() + "/a.kpr"), kUpdatedProject);
  EXPECT_EQ(ReadFile(Samples() + "/b.kpr"), kUpdatedProject);
  EXPECT_EQ(ReadFile(full + "/c.kpr"), kProject);
  EXPECT_EQ(ReadFile(Samples() + "/later/d.kpr"), kUpdatedProject);
}

}  // namespace
}  // namespace installer_test
