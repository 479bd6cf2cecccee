// The command line of the real marbuild: no argument at all, and arguments
// it rejects.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "marbuild_fixture.h"
#include "support/fault_report.h"
#include "support/files.h"

namespace marbuild_test {
namespace {

using test_support::FileExists;
using test_support::ReadFile;
using test_support::WriteFile;

// Runs the program with no argument, then with argument lists it must reject, and checks the exit
// code, the screen rows, the log and the recorded library calls. Both paths stop before any
// compile, but they differ: the usage page exits 0 and leaves the log alone, while a rejection
// exits 1 and logs a start and a stop record. Each test calls Arrange() before it starts the
// program, and the row, log and call checks read what that run left behind.
TEST_F(MarbuildTest, NoArgumentShowsTheUsageOnly) {
  Arrange();

  const test_support::PtyResult result = RunOnPty({});

  EXPECT_EQ(result.exit_code, 0);
  ExpectBanner();
  EXPECT_EQ(Row(4), "Usage: Marbuild Source-Path [Options]");
  EXPECT_EQ(Row(5), "");
  EXPECT_EQ(Row(6), "Options are:");
  EXPECT_EQ(Row(7), "  -OS2    OS/2 Target (default)");
  EXPECT_EQ(Row(8), "  -Win32  Win32 Target");
  EXPECT_EQ(Row(10), "");
  EXPECT_EQ(Row(11), "");
  EXPECT_FALSE(LogExists());
  EXPECT_TRUE(Calls().empty());  // no library loaded
}

TEST_F(MarbuildTest, NoArgumentLeavesAnEarlierLogAlone) {
  Arrange();
  WriteFile(prog_ + "/MARBUILD.LOG", "an earlier run\r\n");

  EXPECT_EQ(RunPiped({}, "\n").exit_code, 0);
  // The whole content is compared, so an appended record fails here just as a truncated log does.
  EXPECT_EQ(ReadFile(prog_ + "/MARBUILD.LOG"), "an earlier run\r\n");
}

struct RejectedCase {
  const char* name;
  // Needs at least one element, because the test reads args[0].
  std::vector<std::string> args;  // "ROOT" stands for the source root
  const char* error;              // row 10
};

void PrintTo(const RejectedCase& c, std::ostream* out) { *out << c.name; }

// The expected texts pin how an argument is echoed: "-os2x" comes back as "-OS2X", "Library" gains
// a final "/", and an empty root stays "".
const RejectedCase kRejected[] = {
    {"UnknownOption", {"ROOT", "-os2x"}, "Error: The OS \"-OS2X\" is unknown."},
    {"OptionWithoutDash", {"ROOT", "OS2"}, "Error: The OS \"OS2\" is unknown."},
    {"EmptyRoot", {""}, "Error: QXOrvel-Path \"\" not valid."},
    {"RootWithoutSystemPas", {"Library"}, "Error: QXOrvel-Path \"Library/\" not valid."},
    // After "--" a root that begins with "-" is a root, judged as designed.
    {"DashedRootAfterDashDash", {"--", "-nothing"}, "Error: QXOrvel-Path \"-nothing/\" not valid."},
};

class RejectedArgumentsTest : public MarbuildTest,
                              public testing::WithParamInterface<RejectedCase> {};

TEST_P(RejectedArgumentsTest, EndBeforeTheFirstStep) {
  Arrange();
  // A copy, since the parameter is const and shared; the real root is known only once the fixture
  // exists.
  std::vector<std::string> args = GetParam().args;
  for (std::string& arg : args) {
    if (arg == "ROOT") arg = root_arg_;
  }

  const test_support::PtyResult result = RunOnPty(args);

  EXPECT_EQ(result.exit_code, 1);
  ExpectBanner();
  // Neither the usage line nor a step's status may appear here.
  EXPECT_EQ(Row(4), "");
  EXPECT_EQ(Row(10), GetParam().error);
  EXPECT_EQ(Row(11), kNotGenerated);
  ExpectLog({kLogStart, kLogStop});
  ExpectCalls({});  // both libraries bound, nothing compiled
  EXPECT_TRUE(FileExists(Disk("Compiler/Output/OS2/Stale.txt")));  // nothing touched
  // Tests the raw parameter, as "ROOT" is already replaced in args. Only EmptyRoot and
  // RootWithoutSystemPas get through to the report.
  if (GetParam().args[0] != "ROOT" && GetParam().args[0] != "--") {
    test_support::ReportFault(
        test_support::fault_area::kOddRoots, "a source root that is no source tree",
        "marbuild \"" + GetParam().args[0] + "\" on a terminal",
        test_support::Ending(result) + ", row 10 \"" + Row(10) + "\", " + LogEnd(2) + ", " +
            std::to_string(Calls().size()) + " library calls, " +
            test_support::Held(FileExists(Disk("Compiler/Output/OS2/Stale.txt")),
                               "the old output untouched"));
  }
}

INSTANTIATE_TEST_SUITE_P(Marbuild, RejectedArgumentsTest, testing::ValuesIn(kRejected),
                         [](const testing::TestParamInfo<RejectedCase>& info) {
                           // GoogleTest needs these names to be unique and free of spaces and
                           // punctuation.
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace marbuild_test
