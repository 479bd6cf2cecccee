/*
 * Checks the wording of the standard error lines and the choice WriteReasons makes among them. The
 * first test compares the line builders with their full expected text. The parameterized test
 * copies one row of kWriteCases into a BuildRun, calls WriteReasons and compares what the
 * in-memory error output received. No build runs and no log is opened: the fields that
 * BuildRun::Release would fill are set by hand.
 */
#include "build/build_reasons.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/memory_console.h"
#include "support/memory_error_output.h"
#include "support/memory_file_system.h"

namespace build {
namespace {

TEST(ReasonLinesTest, ProgramWhatAndReason) {
  // A path of 302 characters, far wider than a console row, to show that the line comes out whole.
  const std::string deep = "/" + std::string(300, 'd') + "/";
  const struct {
    std::string line;
    std::string expected;
  } cases[] = {
      {ActionFailureLine("mkDir /src/Bin/OS2/", "No such file or directory"),
       "marbuild: mkDir /src/Bin/OS2/: No such file or directory"},
      {ActionFailureLine("The OS \"-OS2X\" is unknown.", ""),
       "marbuild: The OS \"-OS2X\" is unknown."},
      {MissingScriptLine("Curs_OS2.RC", "/src/Library/Source/RC/"),
       "marbuild: Curs_OS2.RC expected in /src/Library/Source/RC/"},
      {WarningsLine(1306, "/prog/MARBUILD.LOG"),
       "marbuild: 1306 warnings (see the build log /prog/MARBUILD.LOG)"},
      {WarningsLine(1, "/prog/MARBUILD.LOG"),
       "marbuild: 1 warning (see the build log /prog/MARBUILD.LOG)"},
      {IncompleteLogLine("/prog/MARBUILD.LOG", "No space left on device"),
       "marbuild: the build log /prog/MARBUILD.LOG is incomplete: No space left on device"},
      // Lines for standard error are never cut.
      {ActionFailureLine("Copy /p/KPDLL25.DLL --> " + deep + "KPDLL25.DLL",
                         "No such file or directory"),
       "marbuild: Copy /p/KPDLL25.DLL --> " + deep + "KPDLL25.DLL: No such file or directory"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.line, c.expected);
}

// One state of a released run and the lines it must give. The rows are initialized by position, so
// the members with defaults stand last and a row names them only when it departs from them; a new
// member belongs at the end.
struct WriteCase {
  const char* name;
  bool failed;
  std::vector<std::string> reasons;
  int warnings;
  std::optional<std::string> log_loss;
  // The complete output in order, so a surplus line fails the case as well as a missing one.
  std::vector<std::string> expected;
  bool log_written = true;  // a record reached the log
  std::vector<std::string> warning_lines = {};
  std::optional<std::string> log_moved_from = std::nullopt;
};

// Found by GoogleTest through argument-dependent lookup; a failure then shows the case name
// instead of the raw bytes of the struct.
void PrintTo(const WriteCase& c, std::ostream* out) { *out << c.name; }

const WriteCase kWriteCases[] = {
    {"CleanBuildWritesNothing", false, {}, 0, std::nullopt, {}},
    // A folder that could not be made did not fail this build.
    {"SucceededBuildKeepsItsReasons",
     false,
     {"marbuild: mkDir /src/OS/OS2/Lib/: No such file or directory"},
     0,
     std::nullopt,
     {}},
    {"WarningsAreCounted",
     false,
     {},
     3,
     std::nullopt,
     {"marbuild: 3 warnings (see the build log /prog/MARBUILD.LOG)"}},
    {"IncompleteLogOfAGeneratedBuild",
     false,
     {},
     0,
     "Not a regular file",
     {"marbuild: the build log /prog/MARBUILD.LOG is incomplete: Not a regular file"}},
    {"FailedBuildInOrder",
     true,
     {"/x/MakeRTL.pas:12:5: error: Syntax error", "/x/MakeDB.pas:1:2: fatal error: Out of memory"},
     2,
     "No space left on device",
     {"/x/MakeRTL.pas:12:5: error: Syntax error", "/x/MakeDB.pas:1:2: fatal error: Out of memory",
      "marbuild: 2 warnings (see the build log /prog/MARBUILD.LOG)",
      "marbuild: the build log /prog/MARBUILD.LOG is incomplete: No space left on device"}},
    {"LogWithoutAnyRecord",
     false,
     {},
     0,
     "Permission denied",
     {"marbuild: the build log /prog/MARBUILD.LOG could not be written: Permission denied"},
     false},
    // --warnings: listed before the count; a cause met by many requests said once.
    {"WarningsListedAndCausesSaidOnce",
     true,
     {"marbuild: fatal error: Free Pascal compiler not found: fpc in PATH /usr/bin",
      "marbuild: fatal error: Free Pascal compiler not found: fpc in PATH /usr/bin"},
     1,
     std::nullopt,
     {"marbuild: fatal error: Free Pascal compiler not found: fpc in PATH /usr/bin",
      "/x/A.pas:5:31: warning: Local variable \"i\" not used",
      "marbuild: 1 warning (see the build log /prog/MARBUILD.LOG)"},
     true,
     {"/x/A.pas:5:31: warning: Local variable \"i\" not used"}},
    {"LogMovedToTheStateFolder",
     false,
     {},
     0,
     std::nullopt,
     {"marbuild: the build log is /prog/MARBUILD.LOG: no file can be made in /usr/lib/qxorvel/"},
     true,
     {},
     "/usr/lib/qxorvel/"},
    // Where it could not be written, it went nowhere: that is said instead.
    {"MovedLogThatCouldNotBeWritten",
     false,
     {},
     0,
     "Permission denied",
     {"marbuild: the build log /prog/MARBUILD.LOG could not be written: Permission denied"},
     false,
     {},
     "/usr/lib/qxorvel/"},
};

class WriteReasonsTest : public testing::TestWithParam<WriteCase> {
 protected:
  // BuildRun keeps a reference to the console, so these live in the fixture and outlast the run
  // made inside the test body.
  test_support::MemoryFileSystem fs_;
  test_support::MemoryConsole console_;
  test_support::MemoryErrorOutput errors_;
};

TEST_P(WriteReasonsTest, WritesWhatTheRunHolds) {
  const WriteCase& c = GetParam();
  // A fresh run for each case, since Reasons and WarningLines would otherwise add up from one case
  // to the next.
  BuildRun run(fs_, console_);
  run.BuildFailed = c.failed;
  run.Reasons = c.reasons;
  run.Warnings = c.warnings;
  // The same path in every case, also in those with a moved log: WriteReasons prints the name it
  // is given and does not compare folders.
  run.LogFileName = "/prog/MARBUILD.LOG";
  run.LogLoss = c.log_loss;
  run.LogWritten = c.log_written;
  run.WarningLines = c.warning_lines;
  run.LogMovedFrom = c.log_moved_from;
  WriteReasons(run, errors_);
  EXPECT_EQ(errors_.lines(), c.expected);
  EXPECT_EQ(console_.transcript(), "");  // the page is not touched
}

INSTANTIATE_TEST_SUITE_P(Reasons, WriteReasonsTest, testing::ValuesIn(kWriteCases),
                         [](const testing::TestParamInfo<WriteCase>& info) {
                           // The name becomes part of the test's name, so it has to be unique and
                           // made of letters, digits or underscores.
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace build
