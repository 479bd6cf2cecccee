// Successful builds of the real marbuild on a pseudo-terminal: the page, the
// whole build log, every call the compiler libraries saw, and the tree it
// leaves behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ostream>
#include <string>
#include <vector>

#include "marbuild_fixture.h"
#include "support/files.h"

namespace marbuild_test {
namespace {

struct FullBuildCase {
  const char* name;
  std::vector<std::string> options;  // the arguments after the source root
  const char* target;
  bool kpdll30;
  bool other_case;              // folders of the tree spelled otherwise on disk
  bool units;                   // the library groups leave compiled units
  bool full_path_root = false;  // the root as a full path instead of relative
  const char* root = "src";     // the name of the root folder
};

void PrintTo(const FullBuildCase& c, std::ostream* out) { *out << c.name; }

const FullBuildCase kFullBuilds[] = {
    {"DefaultTarget", {}, "OS2", false, false, true},
    {"WithKPDLL30", {"-OS2"}, "OS2", true, false, true},
    {"ThirdArgumentIgnored", {"-OS2", "extra"}, "OS2", false, false, true},
    {"Win32", {"-Win32"}, "WIN32", false, false, true},
    {"Win32InSmallLetters", {"-win32"}, "WIN32", true, false, true},
    {"TreeInOtherCase", {}, "OS2", false, true, true},
    {"FullPathRoot", {}, "OS2", false, false, true, true},
    {"NoCompiledUnit", {}, "OS2", false, false, false},
    {"RootWithBlanks", {}, "OS2", false, false, true, false, "my src tree"},
};

class FullBuildTest : public MarbuildTest, public testing::WithParamInterface<FullBuildCase> {};

TEST_P(FullBuildTest, RunsEveryStepInOrder) {
  const FullBuildCase& build = GetParam();
  other_case_ = build.other_case;
  root_arg_ = build.root;
  disk_root_ = base_ + "/" + build.root;
  if (build.full_path_root) {
    root_arg_ = disk_root_;
    // MakeRTL's three directories and their separators must fit 255 characters.
    ASSERT_LE(3 * (root_arg_.size() + 1) + 62, 255u) << "the temp folder lies too deep: " << base_;
  }
  ProgramSetup setup;
  setup.kpdll30 = build.kpdll30;
  SetUpProgram(setup);
  MakeTree(build.target);
  WriteScript({}, build.units);
  test_support::WriteFile(prog_ + "/MARBUILD.LOG", "an earlier run\r\n");  // replaced whole

  const test_support::PtyResult result = RunOnPty(BuildArgs(build.options));

  EXPECT_EQ(result.exit_code, 0);
  ExpectBanner();
  EXPECT_EQ(Row(4), "Copy-File: " + Dirs().ide_output_target_dir + "QXOrvel.EXE");
  for (int row : {5, 6, 7, 8, 9}) EXPECT_EQ(Row(row), "") << "row " << row;
  EXPECT_EQ(Row(10), "All Compile");
  EXPECT_EQ(Row(11), kGenerated);

  ExpectLines(LogRecords(), Log().All());
  ExpectCalls(AllRequests(Dirs(), plan_));
  ExpectBuiltTree();
}

INSTANTIATE_TEST_SUITE_P(Marbuild, FullBuildTest, testing::ValuesIn(kFullBuilds),
                         [](const testing::TestParamInfo<FullBuildCase>& info) {
                           return std::string(info.param.name);
                         });

// A log that cannot be written loses its records, silently; the build goes on.
TEST_F(MarbuildTest, ReadOnlyLogIsNoError) {
  Arrange();
  test_support::WriteFile(prog_ + "/MARBUILD.LOG", "an earlier run\r\n");
  ASSERT_EQ(chmod((prog_ + "/MARBUILD.LOG").c_str(), 0444), 0);

  const test_support::PtyResult result = RunOnPty(BuildArgs());

  EXPECT_EQ(result.exit_code, 0);
  for (int row : {5, 6, 7, 8, 9}) EXPECT_EQ(Row(row), "") << "row " << row;
  EXPECT_EQ(Row(11), kGenerated);
  EXPECT_EQ(test_support::ReadFile(prog_ + "/MARBUILD.LOG"), "an earlier run\r\n");
  ExpectCalls(AllRequests(Dirs(), plan_));
  ExpectBuiltTree();
}

// Messages other than errors reach the log after their request and nothing
// else: the build goes on and succeeds. The bare file name is what follows
// the last backslash or slash; null texts are empty.
TEST_F(MarbuildTest, WarningsAndNotesGoToTheLogOnly) {
  SetUpProgram();
  MakeTree();
  WriteScript({
      "INVOKEKPC MakeDB message 3 7 2 C:\\x\\db.pas|Unused variable",
      "INVOKEKPC MakeDB message 1 42 9 /x/db.pas|ignored",
      "INVOKEKPC MakeDB nullmessage 2",
      "INVOKERES Orvel.RC message 0 0 0 plain text",
      "INVOKERES Orvel.RC message 9 1 1 kind nine",
  });

  const test_support::PtyResult result = RunOnPty(BuildArgs());

  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(Row(6), "");
  EXPECT_EQ(Row(10), "All Compile");
  EXPECT_EQ(Row(11), kGenerated);
  ExpectedLog log = Log();
  // MakeDB is the fourth group, Orvel.RC the last IDE script.
  log.libraries.insert(log.libraries.begin() + 20,
                       {"Warning at [7,2] in db.pas  \"Unused variable\"", "db.pas (42)", ""});
  log.ide_resources.insert(log.ide_resources.end(), {"plain text", "kind nine"});
  ExpectLines(LogRecords(), log.All());
  ExpectCalls(AllRequests(Dirs(), plan_));
}

// Given in capitals, the root still names the folder "src": marbuild finds
// System.pas, cleans the old output folders and copies into them, and makes
// no second tree. The stand-in libraries write their output with plain file
// calls, which do not match names case-blind as the real ones do, so the
// build cannot get past the first compiled file here; what follows it is not
// marbuild's doing and is not checked.
TEST_F(MarbuildTest, RootInOtherCaseNamesTheTreeOnDisk) {
  root_arg_ = "SRC";
  Arrange();

  RunOnPty(BuildArgs());

  const ExpectedLog log = Log();
  const std::vector<std::string> driver_part =
      Concat({log.start, log.check_directories, log.copy_kpdll, First(log.library_resources, 2)});
  const std::vector<std::string> records = LogRecords();
  ASSERT_GE(records.size(), driver_part.size());
  ExpectLines(First(records, driver_part.size()), driver_part);
  EXPECT_EQ(Names(base_), (std::vector<std::string>{"prog", "record.txt", "rules.txt", "src"}));
  EXPECT_EQ(test_support::ReadFile(Disk("Bin/OS2/KPDLL25.DLL")), "runtime 2.5\n");
  EXPECT_EQ(test_support::ReadFile(Disk("Compiler/Output/OS2/KPDLL25.DLL")), "runtime 2.5\n");
  EXPECT_FALSE(test_support::FileExists(Disk("Compiler/Output/OS2/Stale.txt")));
  EXPECT_EQ(Names(Disk("OS/OS2/Lib")), std::vector<std::string>{});
  const auto scripts = test_support::CallsOf(Calls(), "INVOKERES");
  ASSERT_FALSE(scripts.empty());
  EXPECT_EQ(test_support::BlockText(scripts[0].block, 32), "SRC/Library/Source/RC/Curs_OS2.RC");
}

}  // namespace
}  // namespace marbuild_test
