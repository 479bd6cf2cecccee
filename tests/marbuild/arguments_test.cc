// The command line of the real marbuild: no argument at all, and a target
// option it does not know.
#include <gtest/gtest.h>

#include <string>

#include "marbuild_fixture.h"
#include "support/files.h"

namespace marbuild_test {
namespace {

using test_support::FileExists;
using test_support::ReadFile;
using test_support::WriteFile;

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
  EXPECT_EQ(ReadFile(prog_ + "/MARBUILD.LOG"), "an earlier run\r\n");
}

TEST_F(MarbuildTest, UnknownOptionEndsBeforeTheFirstStep) {
  Arrange();

  const test_support::PtyResult result = RunOnPty(BuildArgs({"-os2x"}));

  EXPECT_EQ(result.exit_code, 1);
  ExpectBanner();
  EXPECT_EQ(Row(4), "");
  EXPECT_EQ(Row(10), "Error: The OS \"-OS2X\" is unknown.");
  EXPECT_EQ(Row(11), kNotGenerated);
  const ExpectedLog log = Log();
  ExpectLines(LogRecords(), Concat({log.start, log.stop}));
  ExpectCalls({});  // both libraries bound, nothing compiled
  EXPECT_TRUE(FileExists(Disk("Compiler/Output/OS2/Stale.txt")));  // nothing touched
}

}  // namespace
}  // namespace marbuild_test
