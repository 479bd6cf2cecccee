// What the real marbuild writes to standard error: after the verdict, one
// line for each cause of a failed build, the number of compiler warnings,
// and a build log that did not get all its records.
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "marbuild_fixture.h"
#include "support/fault_report.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"
#include "support/tmpfs_mount.h"

namespace marbuild_test {
namespace {

using test_support::FileExists;

// A file name longer than any log record or page row.
const std::string kDeepFile = "/" + std::string(300, 'k') + "/KPCC.pas";

struct ReasonCase {
  const char* name;
  ProgramSetup program;
  std::vector<std::string> rules;                        // besides those of a clean build
  std::function<void(MarbuildTest&)> arrange = nullptr;  // after the usual tree
  std::vector<std::string> args = {"ROOT"};              // "ROOT": the source root
  int exit_code = 1;
  std::vector<std::string> err;  // {ROOT} and {PROG} stand for the paths
};

void PrintTo(const ReasonCase& c, std::ostream* out) { *out << c.name; }

ProgramSetup WithPascalLibrary(const char* path) {
  ProgramSetup setup;
  setup.pascal_library = path;
  return setup;
}

ProgramSetup WithoutResourceLibrary() {
  ProgramSetup setup;
  setup.resource_library = "";
  return setup;
}

void Remove(const std::string& path) { std::remove(path.c_str()); }

const ReasonCase kReasons[] = {
    // In the order received, the files as the library reported them, whole;
    // the warning is only counted.
    {"CompilerErrors",
     {},
     {"INVOKEKPC MakeRTL message 4 12 5 /x/MakeRTL.pas|Syntax error",
      "INVOKEKPC MakeTP70 message 3 2 2 /x/TP70.pas|unused variable",
      "INVOKEKPC MakeKPCC message 5 3 4 " + kDeepFile + "|Out of memory"},
     nullptr,
     {"ROOT"},
     1,
     {"/x/MakeRTL.pas:12:5: error: Syntax error", kDeepFile + ":3:4: fatal error: Out of memory",
      "marbuild: 1 warning (see the build log {PROG}/MARBUILD.LOG)"}},
    {"PascalLibraryThatThrows",
     {},
     {"INVOKEKPC MakeDB throw"},
     nullptr,
     {"ROOT"},
     1,
     {"marbuild: Compile {ROOT}Library/Source/MakeDB: internal compiler error: test plug-in "
      "failure"}},
    {"ResourceLibraryThatCrashes",
     {},
     {"INVOKERES Curs_OS2 segv"},
     nullptr,
     {"ROOT"},
     1,
     {"marbuild: Compile {ROOT}Library/Source/RC/Curs_OS2.RC: internal compiler error: signal 11 "
      "(SIGSEGV)"}},
    {"PascalLibraryNotLoadable",
     WithPascalLibrary(test_support::kNotLoadablePath),
     {},
     nullptr,
     {"ROOT"},
     1,
     {"marbuild: Compile {ROOT}Library/Source/MakeRTL: cannot load the compiler library: "
      "{PROG}/QXKPD10.DLL: file too short"}},  // the loader's words for a text file
    {"ResourceLibraryMissing",
     WithoutResourceLibrary(),
     {},
     nullptr,
     {"ROOT"},
     1,
     {"marbuild: Compile {ROOT}Library/Source/RC/Curs_OS2.RC: cannot load the compiler library: "
      "{PROG}/QXRCD10.DLL: no such file"}},
    {"MainEntryMissing",
     WithPascalLibrary(test_support::kTestKpdNoMainPath),
     {},
     nullptr,
     {"ROOT"},
     1,
     {"marbuild: {PROG}/QXKPD10.DLL: no entry INVOKEKPC"}},
    {"KPDLL25Missing",
     {},
     {},
     [](MarbuildTest& t) { Remove(t.prog_ + "/KPDLL25.DLL"); },
     {"ROOT"},
     1,
     {"marbuild: Copy {PROG}/KPDLL25.DLL --> {ROOT}Bin/OS2/KPDLL25.DLL: No such file or "
      "directory"}},
    // The folder that could not be made, then the copy into it.
    {"BinMissing",
     {},
     {},
     [](MarbuildTest& t) { test_support::RemoveTree(t.Disk("Bin")); },
     {"ROOT"},
     1,
     {"marbuild: mkDir {ROOT}Bin/OS2/: No such file or directory",
      "marbuild: Copy {PROG}/KPDLL25.DLL --> {ROOT}Bin/OS2/KPDLL25.DLL: No such file or "
      "directory"}},
    {"OSMissing",
     {},
     {},
     [](MarbuildTest& t) { test_support::RemoveTree(t.Disk("OS")); },
     {"ROOT"},
     1,
     {"marbuild: mkDir {ROOT}OS/OS2/: No such file or directory",
      "marbuild: mkDir {ROOT}OS/OS2/Lib/: No such file or directory",
      "marbuild: Copy {ROOT}Library/Output/OS2/MakeCompnt.KPU --> {ROOT}OS/OS2/Lib/MakeCompnt.KPU: "
      "No such file or directory"}},
    {"CursorScriptMissing",
     {},
     {},
     [](MarbuildTest& t) { Remove(t.Disk("Library/Source/RC/Curs_OS2.RC")); },
     {"ROOT"},
     1,
     {"marbuild: Curs_OS2.RC expected in {ROOT}Library/Source/RC/"}},
    {"FileWhereLibraryOutputShouldBe",
     {},
     {},
     [](MarbuildTest& t) {
       test_support::RemoveTree(t.Disk("Library/Output"));
       test_support::WriteFile(t.Disk("Library/Output"), "not a folder\n");
     },
     {"ROOT"},
     1,
     {"marbuild: mkDir {ROOT}Library/Output/OS2/: Not a directory",
      "marbuild: Rename {ROOT}Library/Output/OS2/Curs_OS2.KRF --> "
      "{ROOT}Library/Output/OS2/CURSORS.KRF: Not a directory"}},
    {"UnknownTarget",
     {},
     {},
     nullptr,
     {"ROOT", "-os2x"},
     1,
     {"marbuild: The OS \"-OS2X\" is unknown."}},
    {"RootWithoutSystemPas",
     {},
     {},
     nullptr,
     {"Library"},
     1,
     {"marbuild: QXOrvel-Path \"Library/\" not valid."}},
    {"WarningsOfAGeneratedBuild",
     {},
     {"INVOKEKPC MakeTP70 message 3 2 2 /x/TP70.pas|unused variable",
      "INVOKERES Dialogs message 3 7 1 /x/Dialogs.RC|unused resource"},
     nullptr,
     {"ROOT"},
     0,
     {"marbuild: 2 warnings (see the build log {PROG}/MARBUILD.LOG)"}},
};

class ReasonTest : public MarbuildTest, public testing::WithParamInterface<ReasonCase> {};

TEST_P(ReasonTest, StandardErrorSaysWhy) {
  const ReasonCase& c = GetParam();
  SetUpProgram(c.program);
  MakeTree();
  WriteScript(c.rules);
  if (c.arrange) c.arrange(*this);
  std::vector<std::string> args = c.args;
  for (std::string& arg : args) {
    if (arg == "ROOT") arg = root_arg_;
  }

  const test_support::PipedResult result = RunPiped(args, "\n");

  EXPECT_EQ(result.exit_code, c.exit_code);
  std::string err;
  for (const std::string& line : c.err) err += Expand(line) + "\n";
  EXPECT_EQ(result.err, err);
  // Standard output keeps exactly the designed texts.
  EXPECT_EQ(result.out.find("marbuild:"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Marbuild, ReasonTest, testing::ValuesIn(kReasons),
                         [](const testing::TestParamInfo<ReasonCase>& info) {
                           return std::string(info.param.name);
                         });

// On a terminal the lines follow the verdict, below the page.
TEST_F(MarbuildTest, ReasonsFollowTheVerdictBelowThePage) {
  SetUpProgram();
  MakeTree();
  WriteScript({"INVOKEKPC MakeRTL message 4 12 5 /x/MakeRTL.pas|Syntax error"});

  const test_support::PtyResult result = RunOnPty(BuildArgs());

  EXPECT_EQ(result.exit_code, 1);
  ExpectBanner();
  EXPECT_EQ(Row(6), "Error at [12,5] in MakeRTL.pas  \"Syntax error\"");
  EXPECT_EQ(Row(10), "");
  EXPECT_EQ(Row(11), kNotGenerated);
  EXPECT_EQ(Row(12), "/x/MakeRTL.pas:12:5: error: Syntax error");
  EXPECT_EQ(Row(13), "");
}

// A log that cannot get its records never holds the build: the build goes
// on as designed, and standard error says so in the end. A FIFO is not even
// opened for writing, so no reader is needed.
struct LogCase {
  const char* name;
  std::function<void(MarbuildTest&)> arrange;
  std::vector<std::string> options;         // before the source root
  std::string (*log)(const MarbuildTest&);  // the log's full path
  const char* reason;
  const char* provoked;  // in words, for the reliability report
};

void PrintTo(const LogCase& c, std::ostream* out) { *out << c.name; }

const LogCase kLogs[] = {
    {"FifoInPlaceOfTheLog",
     [](MarbuildTest& t) { ASSERT_EQ(mkfifo((t.prog_ + "/MARBUILD.LOG").c_str(), 0644), 0); },
     {},
     [](const MarbuildTest& t) { return t.prog_ + "/MARBUILD.LOG"; },
     "Not a regular file",
     "a FIFO without a reader named MARBUILD.LOG in the program folder; a 20 s hang guard"},
    {"FolderInPlaceOfTheLog",
     [](MarbuildTest& t) { test_support::MakeDirs(t.prog_ + "/MARBUILD.LOG"); },
     {},
     [](const MarbuildTest& t) { return t.prog_ + "/MARBUILD.LOG"; },
     "Is a directory",
     "a folder named MARBUILD.LOG in the program folder"},
    {"LogOptionIntoAMissingFolder",
     [](MarbuildTest&) {},
     {"--log", "missing/build.log"},  // against the current directory, the temp folder
     [](const MarbuildTest& t) { return t.base_ + "/missing/build.log"; },
     "No such file or directory",
     "--log missing/build.log, a folder that does not exist"},
};

class UnwritableLogTest : public MarbuildTest, public testing::WithParamInterface<LogCase> {};

TEST_P(UnwritableLogTest, IsToldAfterTheVerdict) {
  const LogCase& c = GetParam();
  timeout_seconds_ = 20;
  Arrange();
  c.arrange(*this);
  std::vector<std::string> args = c.options;
  args.push_back(root_arg_);

  const test_support::PipedResult result = RunPiped(args, "\n");

  EXPECT_EQ(result.exit_code, 0);
  const std::string verdict = std::string(kGenerated) + "\n";
  ASSERT_GE(result.out.size(), verdict.size());
  EXPECT_EQ(result.out.substr(result.out.size() - verdict.size()), verdict);
  EXPECT_EQ(result.err, "marbuild: the build log " + c.log(*this) +
                            " could not be written: " + c.reason + "\n");
  ExpectBuiltTree();
  test_support::ReportFault(
      test_support::fault_area::kBuildLog, "a build log that cannot be written", c.provoked,
      test_support::Ending(result) + ", " + test_support::Held(!result.timed_out, "no hang") +
          ", " +
          test_support::Held(result.out.substr(result.out.size() - verdict.size()) == verdict,
                             "stdout ends \"QXOrvel generated\"") +
          ", " + test_support::Stderr(result.err));
}

INSTANTIATE_TEST_SUITE_P(Marbuild, UnwritableLogTest, testing::ValuesIn(kLogs),
                         [](const testing::TestParamInfo<LogCase>& info) {
                           return std::string(info.param.name);
                         });

// The program folder on a small file system of its own, for one test.
class ProgramFolderOnTmpfs {
 public:
  explicit ProgramFolderOnTmpfs(const std::string& dir) : dir_(dir), mount_(dir, "size=64m") {}

  // Empty when mounted; otherwise why not.
  const std::string& skip() const { return mount_.why_not(); }

  // Writes a file until the file system has no room left.
  void Fill() const {
    FILE* file = std::fopen((dir_ + "/filler").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::setvbuf(file, nullptr, _IONBF, 0);
    const std::string block(4096, 'f');
    while (std::fwrite(block.data(), 1, block.size(), file) == block.size()) {
    }
    while (std::fputc('f', file) != EOF) {
    }
    std::fclose(file);
  }

 private:
  std::string dir_;
  test_support::TmpfsMount mount_;
};

TEST_F(MarbuildTest, LogOnAFullDiskIsToldAfterTheVerdict) {
  test_support::ReportFault(test_support::fault_area::kBuildLog,
                            "a full disk under the program folder",
                            "the program folder is a 64 MiB tmpfs, filled up before the build");
  const ProgramFolderOnTmpfs folder(prog_);
  if (!folder.skip().empty()) GTEST_SKIP() << folder.skip();
  Arrange();
  folder.Fill();

  const test_support::PipedResult result = RunPiped(BuildArgs(), "\n");

  EXPECT_EQ(result.exit_code, 0);
  const std::string verdict = std::string(kGenerated) + "\n";
  ASSERT_GE(result.out.size(), verdict.size());
  EXPECT_EQ(result.out.substr(result.out.size() - verdict.size()), verdict);
  // Not one record found room: the log could not be written at all.
  EXPECT_EQ(result.err, Expand("marbuild: the build log {PROG}/MARBUILD.LOG could not be written: "
                               "No space left on device\n"));
  ExpectBuiltTree();
  test_support::ReportObserved(
      test_support::Ending(result) + ", " +
      test_support::Held(result.out.substr(result.out.size() - verdict.size()) == verdict,
                         "stdout ends \"QXOrvel generated\"") +
      ", " + test_support::Stderr(result.err));
}

// A library that floods the callback: every message is taken in turn, the
// build goes on, and standard error counts the warnings instead of listing them.
TEST_F(MarbuildTest, FloodingLibraryIsTakenInTurn) {
  constexpr long kWarnings = 200000;
  test_support::ReportFault(test_support::fault_area::kLibraries,
                            "a library that floods the message callback",
                            "the Pascal library sends 200,000 warnings during MakeRTL");
  Arrange();
  WriteScript({"INVOKEKPC MakeRTL flood " + std::to_string(kWarnings) +
               " 3 7 1 /x/KpSystem.pas|unused variable"});

  const test_support::PipedResult result = RunPiped(BuildArgs(), "\n");

  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.err, Expand("marbuild: " + std::to_string(kWarnings) +
                               " warnings (see the build log {PROG}/MARBUILD.LOG)\n"));
  const std::vector<std::string> records = LogRecords();
  const long logged = std::count(records.begin(), records.end(),
                                 "Warning at [7,1] in KpSystem.pas  \"unused variable\"");
  EXPECT_EQ(logged, kWarnings);
  ExpectBuiltTree();
  test_support::ReportObserved(test_support::Ending(result) + ", " + std::to_string(logged) +
                               " warning records in the log, " + test_support::Stderr(result.err));
}

}  // namespace
}  // namespace marbuild_test
