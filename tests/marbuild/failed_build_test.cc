// Builds of the real marbuild that fail: a compiler-reported error, a
// compiler library that raises, and file operations that fail; each stops
// where the build sequence says, with the verdict and the log to show it.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "marbuild_fixture.h"
#include "support/fault_report.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace marbuild_test {
namespace {

using test_support::Ending;
using test_support::FileExists;
using test_support::ReportFault;
namespace fault_area = test_support::fault_area;

// The page's rows in words, for the reliability report.
std::string Rows(const MarbuildTest& t, std::initializer_list<int> rows) {
  std::string text;
  for (int row : rows) {
    text += (text.empty() ? "row " : ", row ") + std::to_string(row) + " \"" + t.Row(row) + "\"";
  }
  return text;
}

// A compile that fails: a compiler-reported error lets the running step
// finish its calls, a library that raises ends the step at once; either way
// the build stops before "All Compile" and copies nothing of phase 2.
struct FailedCompileCase {
  const char* name;
  const char* rule;       // what the plug-in does
  const char* status;     // row 4 at the end
  const char* error_row;  // row 6
  Record last;            // the full build's log up to here, then the stop record
  Record message_after;   // the message's record follows this one
  const char* message;
  size_t calls;  // the first main-entry calls of a full build that are made
};

void PrintTo(const FailedCompileCase& c, std::ostream* out) { *out << c.name; }

constexpr char kSyntaxError[] = "Error at [12,5] in MakeRTL.pas  \"Syntax error\"";
constexpr char kOutOfMemory[] = "Fatal Error at [3,4] in QXOrvel.pas  \"Out of memory\"";

const FailedCompileCase kFailedCompiles[] = {
    // All nine groups, nothing of the compiler files.
    {"CompileErrorInMakeRTLFinishesTheGroupsThenStops",
     "INVOKEKPC MakeRTL message 4 12 5 /x/MakeRTL.pas|Syntax error",
     "Compile: {ROOT}Library/Source/MakeRest",
     kSyntaxError,
     {64, "IncSrcdir:{ROOT}Library/Source/TP70/"},
     {24,
      "IncSrcdir:{ROOT}Library/Source/RTL/;{ROOT}Library/Source/RTL/OS2/;{ROOT}Library/Source/RC/"},
     kSyntaxError,
     10},
    // The stop rule holds after the last compile as well.
    {"FatalErrorInTheIDEProgramStopsBeforeTheCopies",
     "INVOKEKPC /IDE/Source/QXOrvel message 5 3 4 /x/QXOrvel.pas|Out of memory",
     "Compile: {ROOT}IDE/Source/QXOrvel",
     kOutOfMemory,
     {114, "IncSrcdir:{ROOT}IDE/Source/"},
     {114, "IncSrcdir:{ROOT}IDE/Source/"},
     kOutOfMemory,
     21},
    // The later groups are never handed over.
    {"PascalLibraryThatThrowsEndsTheGroupsAtOnce",
     "INVOKEKPC MakeDB throw",
     "Compile: {ROOT}Library/Source/MakeDB",
     "",
     {39, "IncSrcdir:{ROOT}Library/Source/DB/;{ROOT}Library/Source/DB/MySQL/"},
     {39, "IncSrcdir:{ROOT}Library/Source/DB/;{ROOT}Library/Source/DB/MySQL/"},
     kInternalError,
     5},
};

class FailedCompileTest : public MarbuildTest,
                          public testing::WithParamInterface<FailedCompileCase> {};

TEST_P(FailedCompileTest, StopsTheBuild) {
  const FailedCompileCase& failed = GetParam();
  SetUpProgram();
  MakeTree();
  WriteScript({failed.rule});

  const test_support::PtyResult result = RunOnPty(BuildArgs());

  EXPECT_EQ(result.exit_code, 1);
  ExpectBanner();
  EXPECT_EQ(Row(4), Expand(failed.status));
  EXPECT_EQ(Row(6), failed.error_row);
  EXPECT_EQ(Row(10), "");
  EXPECT_EQ(Row(11), kNotGenerated);
  std::vector<std::string> log = UpTo(Baseline("full_build_os2.log"), failed.last);
  log = InsertAfter(log, failed.message_after, {failed.message});
  log.push_back(kLogStop);
  ExpectLog(log);
  ExpectCalls(First(BaselineCalls("full_build_os2.blocks"), failed.calls));
  EXPECT_EQ(Names(Disk("Bin/OS2")), std::vector<std::string>{"KPDLL25.DLL"});
  EXPECT_EQ(Names(Disk("OS/OS2/Lib")), std::vector<std::string>{});
  const bool raises = std::string(failed.rule).find(" throw") != std::string::npos;
  ReportFault(raises ? fault_area::kLibraries : fault_area::kFailedBuilds,
              raises ? "a Pascal library that throws" : "a compile that reports an error",
              "on a terminal, the stand-in library's rule " + std::string(failed.rule),
              Ending(result) + ", " + Rows(*this, {4, 6, 11}) + ", " + LogEnd(3) + ", " +
                  std::to_string(Calls().size()) + " library calls, " +
                  test_support::Held(Names(Disk("OS/OS2/Lib")).empty(), "nothing copied to OS"));
}

INSTANTIATE_TEST_SUITE_P(Marbuild, FailedCompileTest, testing::ValuesIn(kFailedCompiles),
                         [](const testing::TestParamInfo<FailedCompileCase>& info) {
                           return std::string(info.param.name);
                         });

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
  const std::vector<std::string> full = Baseline("full_build_os2.log");
  const std::vector<std::string> head =
      Substitute(UpTo(full, {23, "Lib:      {ROOT}Library/Output/OS2/"}), Values());
  const std::vector<std::string> records = LogRecords();
  ASSERT_EQ(records.size(), head.size() + 4);
  ExpectRecords(First(records, head.size()), head);
  // The log record itself is cut at its own limit.
  const Record make_rtl_inc_src_dirs = {
      24,
      "IncSrcdir:{ROOT}Library/Source/RTL/;{ROOT}Library/Source/RTL/OS2/;{ROOT}Library/Source/RC/"};
  const std::string inc_src_dirs = Expand(UpTo(full, make_rtl_inc_src_dirs).back());
  const std::string& logged = records[head.size()];
  EXPECT_LT(logged.size(), inc_src_dirs.size());
  EXPECT_EQ(inc_src_dirs.substr(0, logged.size()), logged);
  EXPECT_EQ(records[head.size() + 1], "Path too long for the compiler (more than 255 characters).");
  EXPECT_EQ(records[head.size() + 2], kInternalError);
  EXPECT_EQ(records[head.size() + 3], Expand(kLogStop));
  // MakeRTL never handed over.
  ExpectCalls(First(BaselineCalls("full_build_os2.blocks"), 1));
  // Standard error names the request, after the verdict.
  const std::string reason = Expand(
      "marbuild: Compile {ROOT}Library/Source/MakeRTL: path too long for the compiler (more than "
      "255 characters)\r\n");
  const std::size_t verdict = result.output.find(kNotGenerated);
  ASSERT_NE(verdict, std::string::npos);
  EXPECT_NE(result.output.find(reason, verdict), std::string::npos) << result.output;
  ReportFault(fault_area::kDeepTrees, "directory lists longer than a block slot of 255 characters",
              "a source root of 70 characters: MakeRTL's three directories do not fit the slot",
              Ending(result) + ", " + Rows(*this, {11}) + ", " + LogEnd(4) + ", " +
                  test_support::Held(result.output.find(reason, verdict) != std::string::npos,
                                     "the reason after the verdict on the terminal"));
}

// A root far beyond the 255 characters of a block slot is taken whole; with
// libraries that know only the designed block, the first request ends as an
// internal compiler error.
TEST_F(MarbuildTest, RootOf300CharactersFailsAtTheFirstRequestOfADesignedBlockLibrary) {
  root_arg_ = std::string(150, 'r') + "/" + std::string(149, 's');
  disk_root_ = base_ + "/" + root_arg_;
  Arrange();

  const test_support::PipedResult result = RunPiped(BuildArgs(), "\n");

  EXPECT_EQ(result.exit_code, 1) << result.out << result.err;
  EXPECT_NE(result.out.find(kNotGenerated), std::string::npos) << result.out;
  // The folders were made and the runtime file copied under the whole root.
  EXPECT_TRUE(test_support::FileExists(Disk("Bin/OS2/KPDLL25.DLL")));
  EXPECT_TRUE(test_support::FileExists(Disk("Library/Output/OS2")));
  const std::vector<std::string> records = LogRecords();
  ASSERT_GE(records.size(), 3u);
  EXPECT_EQ(records[records.size() - 2], kInternalError);
  for (const std::string& record : records) EXPECT_LE(record.size(), 255u);
  EXPECT_NE(result.err.find("marbuild: Compile " + root_arg_ +
                            "/Library/Source/RC/Curs_OS2.RC: path too long for the compiler"),
            std::string::npos)
      << result.err;
  EXPECT_TRUE(test_support::CallsOf(Calls(), "INVOKERES").empty());
  bool records_fit = true;
  for (const std::string& record : records) records_fit = records_fit && record.size() <= 255;
  ReportFault(fault_area::kDeepTrees, "a source root of 300 characters",
              "libraries that take only the designed block of 255-character slots",
              Ending(result) + ", " + test_support::Stderr(result.err) + ", " +
                  test_support::Held(records_fit, "every log record within 255 characters") + ", " +
                  std::to_string(test_support::CallsOf(Calls(), "INVOKERES").size()) +
                  " INVOKERES calls");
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
  WriteScript({std::string("INVOKERES Font.RC ") + GetParam().action});

  const test_support::PtyResult result = RunOnPty(BuildArgs());

  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(Row(4), Expand("Compile: {ROOT}Library/Source/RC/Font.RC"));
  EXPECT_EQ(Row(6), "");  // an internal error goes to the log only
  EXPECT_EQ(Row(10), "");
  EXPECT_EQ(Row(11), kNotGenerated);

  ExpectLog(Concat(
      {UpTo(Baseline("full_build_os2.log"), {19, "Compile: {ROOT}Library/Source/RC/Curs_OS2.RC"}),
       {"-----------", "Compile: {ROOT}Library/Source/RC/Font.RC", kInternalError, kLogStop}}));
  // Curs_OS2.RC and Font.RC handed over, Menu.RC never; no rename after it.
  ExpectCalls(Concat({First(BaselineCalls("full_build_os2.blocks"), 1), ParseCalls(R"(
test_rcd INVOKERES
     4 request      0
    32 source       "{ROOT}Library/Source/RC/Font.RC"
   288 lib_dirs     ""
   544 out_dir      "{ROOT}Library/Output/OS2/"
  1312 options      "-OS2"
  1824 inc_src_dirs ""
)",
                                                                                   "Font.RC")}));
  EXPECT_TRUE(FileExists(Disk("Library/Output/OS2/Curs_OS2.KRF")));
  EXPECT_FALSE(FileExists(Disk("Library/Output/OS2/CURSORS.KRF")));
  ReportFault(
      fault_area::kLibraries,
      std::string("a resource library that ") +
          (GetParam().action == std::string("segv") ? "crashes (SIGSEGV)" : "throws"),
      std::string("on a terminal, the stand-in rule INVOKERES Font.RC ") + GetParam().action,
      Ending(result) + ", " + Rows(*this, {4, 6, 11}) + ", " + LogEnd(3) + ", " +
          test_support::Held(test_support::CallsOf(Calls(), "INVOKERES").size() == 2,
                             "Menu.RC never handed over"));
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
  const char* log;  // a file of expected/: the whole log, or up to `last` and the stop record
  std::optional<Record> last;
  const char* status;                                        // row 4
  const char* result_line;                                   // row 10
  std::function<void(const MarbuildTest&)> check = nullptr;  // of the tree afterwards
  const char* provoked = "";                                 // in words, for the reliability report
};

void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }

const StopCase kStops[] = {
    {"KPDLL25Missing",
     [](MarbuildTest& t) {
       std::remove((t.prog_ + "/KPDLL25.DLL").c_str());
       test_support::WriteFile(t.Disk("Bin/OS2/KPDLL25.DLL"), "old\n");
     },
     "full_build_os2.log", Record{16, "Copy:{PROG}/KPDLL25.DLL --> {ROOT}Bin/OS2/KPDLL25.DLL"},
     "Copy-File: {PROG}/KPDLL25.DLL", "",
     // The old target is deleted before the copy is tried.
     [](const MarbuildTest& t) { EXPECT_FALSE(FileExists(t.Disk("Bin/OS2/KPDLL25.DLL"))); },
     "KPDLL25.DLL missing beside marbuild, an old copy in Bin/OS2"},
    {"BinMissing", [](MarbuildTest& t) { test_support::RemoveTree(t.Disk("Bin")); },
     "full_build_os2.log", Record{16, "Copy:{PROG}/KPDLL25.DLL --> {ROOT}Bin/OS2/KPDLL25.DLL"},
     "Copy-File: {PROG}/KPDLL25.DLL", "", nullptr, "the tree without its Bin folder"},
    // OS/OS2/Lib cannot be made, so there is nothing to clean, and the first
    // unit copy into it fails.
    {"OSMissing", [](MarbuildTest& t) { test_support::RemoveTree(t.Disk("OS")); },
     "os_missing_os2.log", std::nullopt, "Copy-File: {ROOT}Library/Output/OS2/MakeCompnt.KPU",
     "All Compile", nullptr, "the tree without its OS folder"},
    // Library/Output passes as existing; Library/Output/OS2 cannot be made
    // below a file, so there is nothing to clean. The script is handed over,
    // but its compiled file has nowhere to go: the rename of the cursor file
    // fails.
    {"FileWhereLibraryOutputShouldBe",
     [](MarbuildTest& t) {
       test_support::RemoveTree(t.Disk("Library/Output"));
       test_support::WriteFile(t.Disk("Library/Output"), "not a folder\n");
     },
     "library_output_is_a_file_os2.log", std::nullopt,
     "Compile: {ROOT}Library/Source/RC/Curs_OS2.RC", "",
     [](const MarbuildTest& t) {
       EXPECT_EQ(test_support::ReadFile(t.Disk("Library/Output")), "not a folder\n");
     },
     "a file where the folder Library/Output should be"},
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
  EXPECT_EQ(Row(4), Expand(stop.status));
  EXPECT_EQ(Row(10), stop.result_line);
  EXPECT_EQ(Row(11), kNotGenerated);
  std::vector<std::string> log = Baseline(stop.log);
  if (stop.last) log = Concat({UpTo(log, *stop.last), {kLogStop}});
  ExpectLog(log);
  if (stop.check) stop.check(*this);
  ReportFault(fault_area::kFailedBuilds, "a file operation that fails",
              std::string("on a terminal: ") + stop.provoked,
              Ending(result) + ", " + Rows(*this, {4, 10, 11}) + ", " + LogEnd(2));
}

INSTANTIATE_TEST_SUITE_P(Marbuild, FailedFileOperationTest, testing::ValuesIn(kStops),
                         [](const testing::TestParamInfo<StopCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace marbuild_test
