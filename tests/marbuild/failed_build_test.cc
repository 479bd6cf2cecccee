// Builds of the real marbuild that fail: a compiler-reported error, a
// compiler library that raises, and file operations that fail; each stops
// where the build sequence says, with the verdict and the log to show it.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "marbuild_fixture.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace marbuild_test {
namespace {

using test_support::FileExists;

TEST_F(MarbuildTest, CompileErrorInMakeRTLFinishesTheGroupsThenStops) {
  SetUpProgram();
  MakeTree();
  WriteScript({"INVOKEKPC MakeRTL message 4 12 5 /x/MakeRTL.pas|Syntax error"});

  const test_support::PtyResult result = RunOnPty(BuildArgs());

  const std::string error = "Error at [12,5] in MakeRTL.pas  \"Syntax error\"";
  EXPECT_EQ(result.exit_code, 1);
  ExpectBanner();
  EXPECT_EQ(Row(4), "Compile: " + Dirs().lib_source_dir + "MakeRest");
  EXPECT_EQ(Row(6), error);
  EXPECT_EQ(Row(10), "");
  EXPECT_EQ(Row(11), kNotGenerated);

  const ExpectedLog log = Log();
  std::vector<std::string> libraries = log.libraries;
  libraries.insert(libraries.begin() + 5, error);  // after the five lines of MakeRTL
  ExpectLines(LogRecords(), Concat({log.start, log.check_directories, log.copy_kpdll,
                                    log.library_resources, libraries, log.stop}));
  // All nine groups, nothing of the compiler files.
  ExpectCalls(Concat({LibraryResourceRequests(Dirs(), plan_), LibraryRequests(Dirs())}));
}

// The stop rule holds after the last compile as well: no "All Compile", no copy.
TEST_F(MarbuildTest, FatalErrorInTheIDEProgramStopsBeforeTheCopies) {
  SetUpProgram();
  MakeTree();
  WriteScript({"INVOKEKPC /IDE/Source/QXOrvel message 5 3 4 /x/QXOrvel.pas|Out of memory"});

  const test_support::PtyResult result = RunOnPty(BuildArgs());

  const std::string error = "Fatal Error at [3,4] in QXOrvel.pas  \"Out of memory\"";
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(Row(6), error);
  EXPECT_EQ(Row(10), "");
  EXPECT_EQ(Row(11), kNotGenerated);
  const ExpectedLog log = Log();
  ExpectLines(LogRecords(), Concat({log.start,
                                    log.check_directories,
                                    log.copy_kpdll,
                                    log.library_resources,
                                    log.libraries,
                                    log.compiler_files,
                                    log.ide_resources,
                                    log.ide,
                                    {error},
                                    log.stop}));
  ExpectCalls(AllRequests(Dirs(), plan_));
  EXPECT_EQ(Names(Disk("Bin/OS2")), std::vector<std::string>{"KPDLL25.DLL"});
  EXPECT_EQ(Names(Disk("OS/OS2/Lib")), std::vector<std::string>{});
}

// A Pascal compile that raises ends its step at once: the later groups are
// never handed over.
TEST_F(MarbuildTest, PascalLibraryThatThrowsEndsTheGroupsAtOnce) {
  SetUpProgram();
  MakeTree();
  WriteScript({"INVOKEKPC MakeDB throw"});

  const test_support::PtyResult result = RunOnPty(BuildArgs());

  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(Row(4), "Compile: " + Dirs().lib_source_dir + "MakeDB");
  EXPECT_EQ(Row(6), "");
  EXPECT_EQ(Row(11), kNotGenerated);
  const ExpectedLog log = Log();
  ExpectLines(LogRecords(), Concat({log.start,
                                    log.check_directories,
                                    log.copy_kpdll,
                                    log.library_resources,
                                    First(log.libraries, 20),
                                    {kInternalError},
                                    log.stop}));
  ExpectCalls(Concat({LibraryResourceRequests(Dirs(), plan_), First(LibraryRequests(Dirs()), 4)}));
}

// MakeRTL's three directories do not fit the 255 characters of a block slot
// below this root: the request is logged and fails as an internal error
// instead of naming directories cut short.
TEST_F(MarbuildTest, DirectoryListTooLongForTheBlockFailsTheRequest) {
  root_arg_ = std::string(70, 'd');
  disk_root_ = base_ + "/" + root_arg_;
  // The copy records of the runtime file must still fit a log record whole.
  ASSERT_LE(prog_.size(), 80u) << "the temp folder lies too deep: " << base_;
  Arrange();

  const test_support::PtyResult result = RunOnPty(BuildArgs());

  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(Row(11), kNotGenerated);
  const ExpectedLog log = Log();
  const std::vector<std::string> head = Concat({log.start, log.check_directories, log.copy_kpdll,
                                                log.library_resources, First(log.libraries, 4)});
  const std::vector<std::string> records = LogRecords();
  ASSERT_EQ(records.size(), head.size() + 4);
  ExpectLines(First(records, head.size()), head);
  // The log record itself is cut at its own limit.
  const std::string& inc_src_dirs = records[head.size()];
  EXPECT_LT(inc_src_dirs.size(), log.libraries[4].size());
  EXPECT_EQ(log.libraries[4].substr(0, inc_src_dirs.size()), inc_src_dirs);
  EXPECT_EQ(records[head.size() + 1], "Path too long for the compiler (more than 255 characters).");
  EXPECT_EQ(records[head.size() + 2], kInternalError);
  EXPECT_EQ(records[head.size() + 3], log.stop[0]);
  ExpectCalls(LibraryResourceRequests(Dirs(), plan_));  // MakeRTL never handed over
}

struct RaisingCase {
  const char* name;
  const char* action;  // what the resource library does on the second script
};

void PrintTo(const RaisingCase& c, std::ostream* out) { *out << c.name; }

class RaisingResourceLibraryTest : public MarbuildTest,
                                   public testing::WithParamInterface<RaisingCase> {};

TEST_P(RaisingResourceLibraryTest, EndsTheDirectoryAndTheBuild) {
  SetUpProgram();
  MakeTree();
  test_support::WriteFile(Disk("Library/Source/RC/Font.RC"), "fonts\n");
  test_support::WriteFile(Disk("Library/Source/RC/Menu.RC"), "menus\n");
  plan_.library_scripts = {"Curs_OS2.RC", "Font.RC", "Menu.RC"};
  WriteScript({std::string("INVOKERES Font.RC ") + GetParam().action});

  const test_support::PtyResult result = RunOnPty(BuildArgs());

  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(Row(4), "Compile: " + Dirs().lib_rc_source_dir + "Font.RC");
  EXPECT_EQ(Row(6), "");  // an internal error goes to the log only
  EXPECT_EQ(Row(10), "");
  EXPECT_EQ(Row(11), kNotGenerated);

  const ExpectedLog log = Log();
  ExpectLines(LogRecords(), Concat({log.start,
                                    log.check_directories,
                                    log.copy_kpdll,
                                    First(log.library_resources, 4),
                                    {kInternalError},
                                    log.stop}));
  // Curs_OS2.RC and Font.RC handed over, Menu.RC never; no rename after it.
  ExpectCalls(First(LibraryResourceRequests(Dirs(), plan_), 2));
  EXPECT_TRUE(FileExists(Disk("Library/Output/OS2/Curs_OS2.KRF")));
  EXPECT_FALSE(FileExists(Disk("Library/Output/OS2/CURSORS.KRF")));
}

const RaisingCase kRaisingCases[] = {{"Throws", "throw"}, {"Crashes", "segv"}};

INSTANTIATE_TEST_SUITE_P(Marbuild, RaisingResourceLibraryTest, testing::ValuesIn(kRaisingCases),
                         [](const testing::TestParamInfo<RaisingCase>& info) {
                           return std::string(info.param.name);
                         });

// A file operation that fails ends its step and the build; the last "Copy"
// record names the copy that failed.
struct StopCase {
  const char* name;
  std::function<void(MarbuildTest&)> arrange;  // after the usual tree and program
  std::function<std::vector<std::string>(const ExpectedLog&)> log;
  std::function<std::string(const MarbuildTest&)> status;    // row 4
  const char* result_line;                                   // row 10
  std::function<void(const MarbuildTest&)> check = nullptr;  // of the tree afterwards
};

void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }

const StopCase kStops[] = {
    {"KPDLL25Missing",
     [](MarbuildTest& t) {
       std::remove((t.prog_ + "/KPDLL25.DLL").c_str());
       test_support::WriteFile(t.Disk("Bin/OS2/KPDLL25.DLL"), "old\n");
     },
     [](const ExpectedLog& log) {
       return Concat({log.start, log.check_directories, First(log.copy_kpdll, 2), log.stop});
     },
     [](const MarbuildTest& t) { return "Copy-File: " + t.prog_ + "/KPDLL25.DLL"; }, "",
     // The old target is deleted before the copy is tried.
     [](const MarbuildTest& t) { EXPECT_FALSE(FileExists(t.Disk("Bin/OS2/KPDLL25.DLL"))); }},
    {"BinMissing", [](MarbuildTest& t) { test_support::RemoveTree(t.Disk("Bin")); },
     [](const ExpectedLog& log) {
       return Concat({log.start, log.check_directories, First(log.copy_kpdll, 2), log.stop});
     },
     [](const MarbuildTest& t) { return "Copy-File: " + t.prog_ + "/KPDLL25.DLL"; }, ""},
    {"OSMissing",
     [](MarbuildTest& t) {
       test_support::RemoveTree(t.Disk("OS"));
       t.plan_.cleaned.pop_back();  // OS/OS2/Lib cannot be made, so there is nothing to clean
     },
     [](const ExpectedLog& log) {
       return Concat({log.start, log.check_directories, log.copy_kpdll, log.library_resources,
                      log.libraries, log.compiler_files, log.ide_resources, log.ide,
                      First(log.unit_libs, 2), log.stop});
     },
     [](const MarbuildTest& t) {
       return "Copy-File: " + t.Dirs().lib_output_target_dir + "MakeCompnt.KPU";
     },
     "All Compile"},
    {"FileWhereLibraryOutputShouldBe",
     [](MarbuildTest& t) {
       test_support::RemoveTree(t.Disk("Library/Output"));
       test_support::WriteFile(t.Disk("Library/Output"), "not a folder\n");
       // Library/Output passes as existing; Library/Output/OS2 cannot be
       // made below a file, so there is nothing to clean.
       t.plan_.cleaned.erase(t.plan_.cleaned.begin() + 1);
     },
     [](const ExpectedLog& log) {
       // The script is handed over, but its compiled file has nowhere to go:
       // the rename of the cursor file fails.
       return Concat(
           {log.start, log.check_directories, log.copy_kpdll, log.library_resources, log.stop});
     },
     [](const MarbuildTest& t) { return "Compile: " + t.Dirs().lib_rc_source_dir + "Curs_OS2.RC"; },
     "",
     [](const MarbuildTest& t) {
       EXPECT_EQ(test_support::ReadFile(t.Disk("Library/Output")), "not a folder\n");
     }},
};

class FailedFileOperationTest : public MarbuildTest,
                                public testing::WithParamInterface<StopCase> {};

TEST_P(FailedFileOperationTest, StopsTheBuildThere) {
  const StopCase& stop = GetParam();
  Arrange();
  stop.arrange(*this);

  const test_support::PtyResult result = RunOnPty(BuildArgs());

  EXPECT_EQ(result.exit_code, 1);
  ExpectBanner();
  EXPECT_EQ(Row(4), stop.status(*this));
  EXPECT_EQ(Row(10), stop.result_line);
  EXPECT_EQ(Row(11), kNotGenerated);
  ExpectLines(LogRecords(), stop.log(Log()));
  if (stop.check) stop.check(*this);
}

INSTANTIATE_TEST_SUITE_P(Marbuild, FailedFileOperationTest, testing::ValuesIn(kStops),
                         [](const testing::TestParamInfo<StopCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace marbuild_test
