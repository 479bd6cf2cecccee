// Successful builds of the real marbuild on a pseudo-terminal: the page, the
// whole build log, every call the compiler libraries saw, and the tree it
// leaves behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "marbuild_fixture.h"
#include "support/fault_report.h"
#include "support/files.h"

namespace marbuild_test {
namespace {

struct Target {
  const char* name;         // as MakeTree takes it
  const char* blocks;       // the compile requests of a full build
  const char* last_status;  // row 4 at the end: the last copy into Bin
};

const Target kOS2 = {"OS2", "full_build_os2.blocks", "Copy-File: {ROOT}IDE/Output/OS2/QXOrvel.EXE"};
const Target kWin32 = {"WIN32", "full_build_win32.blocks",
                       "Copy-File: {ROOT}IDE/Output/WIN32/QXOrvel.EXE"};

struct FullBuildCase {
  const char* name;
  const Target* target;
  const char* log;                        // the build log, a file of expected/
  std::vector<std::string> options = {};  // the arguments after the source root
  bool kpdll30 = false;                   // KPDLL30.DLL beside the program
  bool other_case = false;                // folders of the tree spelled otherwise on disk
  bool units = true;                      // the library groups leave compiled units
  bool full_path_root = false;            // the root as a full path instead of relative
  const char* root = "src";               // the name of the root folder
  const char* environment = nullptr;      // a plug-in switch set to "1"
  // The fault the case provokes and its area, for the reliability report.
  const char* fault = nullptr;
  const char* area = test_support::fault_area::kOddRoots;
};

void PrintTo(const FullBuildCase& c, std::ostream* out) { *out << c.name; }

const FullBuildCase kFullBuilds[] = {
    {.name = "DefaultTarget", .target = &kOS2, .log = "full_build_os2.log"},
    {.name = "WithKPDLL30",
     .target = &kOS2,
     .log = "full_build_os2_kpdll30.log",
     .options = {"-OS2"},
     .kpdll30 = true},
    {.name = "ThirdArgumentIgnored",
     .target = &kOS2,
     .log = "full_build_os2.log",
     .options = {"-OS2", "extra"}},
    {.name = "Win32", .target = &kWin32, .log = "full_build_win32.log", .options = {"-Win32"}},
    {.name = "Win32InSmallLetters",
     .target = &kWin32,
     .log = "full_build_win32_kpdll30.log",
     .options = {"-win32"},
     .kpdll30 = true},
    {.name = "TreeInOtherCase",
     .target = &kOS2,
     .log = "full_build_os2.log",
     .other_case = true,
     .fault = "the folders of the tree spelled in other letter case on disk"},
    {.name = "FullPathRoot",
     .target = &kOS2,
     .log = "full_build_os2.log",
     .full_path_root = true,
     .fault = "the source root as a full path"},
    {.name = "NoCompiledUnit",
     .target = &kOS2,
     .log = "full_build_os2_no_units.log",
     .units = false},
    {.name = "RootWithBlanks",
     .target = &kOS2,
     .log = "full_build_os2.log",
     .root = "my src tree",
     .fault = "a source root with blanks (\"my src tree\")"},
    // LOADKPDLL that raises: the library stays bound without its load and
    // free entries, silently, and the build runs as usual.
    {.name = "LoadEntryThatThrowsIsDroppedSilently",
     .target = &kOS2,
     .log = "full_build_os2.log",
     .environment = "KPTEST_LOADKPDLL_THROW",
     .fault = "a library whose LOADKPDLL throws",
     .area = test_support::fault_area::kLibraries},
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
  if (build.environment != nullptr) extra_env_[build.environment] = "1";
  ProgramSetup setup;
  setup.kpdll30 = build.kpdll30;
  SetUpProgram(setup);
  MakeTree(build.target->name);
  WriteScript({}, build.units);
  test_support::WriteFile(prog_ + "/MARBUILD.LOG", "an earlier run\r\n");  // replaced whole

  const test_support::PtyResult result = RunOnPty(BuildArgs(build.options));

  EXPECT_EQ(result.exit_code, 0);
  ExpectBanner();
  EXPECT_EQ(Row(4), Expand(build.target->last_status));
  for (int row : {5, 6, 7, 8, 9}) EXPECT_EQ(Row(row), "") << "row " << row;
  EXPECT_EQ(Row(10), "All Compile");
  EXPECT_EQ(Row(11), kGenerated);

  ExpectLog(Baseline(build.log));
  ExpectCalls(BaselineCalls(build.target->blocks));
  ExpectBuiltTree();
  if (build.fault != nullptr) {
    test_support::ReportFault(
        build.area, build.fault, "a whole build on a terminal with the stand-in libraries",
        test_support::Ending(result) + ", row 10 \"" + Row(10) + "\", row 11 \"" + Row(11) +
            "\", " + LogEnd(1) + ", " + std::to_string(Calls().size()) + " library calls");
  }
}

INSTANTIATE_TEST_SUITE_P(Marbuild, FullBuildTest, testing::ValuesIn(kFullBuilds),
                         [](const testing::TestParamInfo<FullBuildCase>& info) {
                           return std::string(info.param.name);
                         });

// The libraries stay loaded for the whole run and are let go after the last
// copy of the build (and the verdict), in reverse order of creation: the
// resource library first.
TEST_F(MarbuildTest, TheLibrariesAreReleasedAfterTheLastCopyResourceLibraryFirst) {
  Arrange();
  ASSERT_FALSE(test_support::FileExists(Disk("Bin/OS2/QXOrvel.EXE")));
  extra_env_["KPTEST_UNLOAD_PROBE"] = Disk("Bin/OS2/QXOrvel.EXE");
  RunOnPty(BuildArgs());
  EXPECT_EQ(Row(11), kGenerated);
  std::vector<std::string> unloads;
  std::istringstream record(test_support::ReadFile(base_ + "/record.txt"));
  for (std::string line; std::getline(record, line);) {
    if (line.find(" UNLOAD ") != std::string::npos) unloads.push_back(line);
  }
  EXPECT_EQ(unloads, (std::vector<std::string>{"test_rcd UNLOAD 1", "test_kpd UNLOAD 1"}));
}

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
  ExpectCalls(BaselineCalls("full_build_os2.blocks"));
  ExpectBuiltTree();
  test_support::ReportFault(
      test_support::fault_area::kBuildLog, "a read-only build log",
      "MARBUILD.LOG of an earlier run with mode 0444, a whole build on a terminal",
      test_support::Ending(result) + ", row 11 \"" + Row(11) + "\", " +
          test_support::Held(result.output.find("could not be written") != std::string::npos,
                             "\"could not be written\" on the terminal") +
          ", " +
          test_support::Held(
              test_support::ReadFile(prog_ + "/MARBUILD.LOG") == "an earlier run\r\n",
              "the earlier log unchanged"));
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
  // The later insertion first, so that the number of the earlier record holds.
  std::vector<std::string> log = Baseline("full_build_os2.log");
  log = InsertAfter(log, {104, "Compile: {ROOT}IDE/Source/Orvel.RC"}, {"plain text", "kind nine"});
  log = InsertAfter(log, {39, "IncSrcdir:{ROOT}Library/Source/DB/;{ROOT}Library/Source/DB/MySQL/"},
                    {"Warning at [7,2] in db.pas  \"Unused variable\"", "db.pas (42)", ""});
  ExpectLog(log);
  ExpectCalls(BaselineCalls("full_build_os2.blocks"));
  const std::vector<std::string> records = LogRecords();
  test_support::ReportFault(
      test_support::fault_area::kLibraries, "messages with null texts, unknown kinds, DOS paths",
      "the stand-in libraries send warnings and notes, a message with null texts, kinds 0 and 9",
      test_support::Ending(result) + ", row 6 \"" + Row(6) + "\", row 11 \"" + Row(11) + "\", " +
          test_support::Held(
              std::find(records.begin(), records.end(),
                        "Warning at [7,2] in db.pas  \"Unused variable\"") != records.end() &&
                  std::find(records.begin(), records.end(), "kind nine") != records.end(),
              "the warning and the message of kind 9 in the log"));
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

  const std::vector<std::string> driver_part = Substitute(
      UpTo(Baseline("full_build_os2.log"), {19, "Compile: {ROOT}Library/Source/RC/Curs_OS2.RC"}),
      Values());
  const std::vector<std::string> records = LogRecords();
  ASSERT_GE(records.size(), driver_part.size());
  ExpectRecords(First(records, driver_part.size()), driver_part);
  EXPECT_EQ(Names(base_), (std::vector<std::string>{"prog", "record.txt", "rules.txt", "src"}));
  EXPECT_EQ(test_support::ReadFile(Disk("Bin/OS2/KPDLL25.DLL")), "runtime 2.5\n");
  EXPECT_EQ(test_support::ReadFile(Disk("Compiler/Output/OS2/KPDLL25.DLL")), "runtime 2.5\n");
  EXPECT_FALSE(test_support::FileExists(Disk("Compiler/Output/OS2/Stale.txt")));
  EXPECT_EQ(Names(Disk("OS/OS2/Lib")), std::vector<std::string>{});
  const auto scripts = test_support::CallsOf(Calls(), "INVOKERES");
  ASSERT_FALSE(scripts.empty());
  EXPECT_EQ(test_support::BlockText(scripts[0].block, 32), "SRC/Library/Source/RC/Curs_OS2.RC");
  test_support::ReportFault(
      test_support::fault_area::kOddRoots, "a source root in other letter case than on disk",
      "marbuild SRC on the tree src",
      "folders of the temporary folder afterwards: " +
          [this] {
            std::string names;
            for (const std::string& name : Names(base_)) names += (names.empty() ? "" : " ") + name;
            return names;
          }() +
          ", " +
          test_support::Held(!test_support::FileExists(Disk("Compiler/Output/OS2/Stale.txt")),
                             "the stale output of src cleaned") +
          ", first script handed over as \"" + test_support::BlockText(scripts[0].block, 32) +
          "\"");
}

}  // namespace
}  // namespace marbuild_test
