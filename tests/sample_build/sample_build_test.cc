// Builds of the bundled sample tree by the real marbuild with the real
// compiler libraries, on a terminal: the whole build, the error variant, and
// fpc's warnings, errors and fatal errors on their way into the build log.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "sample_tree.h"
#include "support/fault_report.h"
#include "support/files.h"
#include "support/program_dir.h"
#include "support/pty_run.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"
#include "support/vt_screen.h"
#include "support/windows_programs.h"

namespace sample_build_test {
namespace {

using test_support::FileExists;
using test_support::ReadFile;

class SampleBuildTest : public SampleTreeTest<> {
 protected:
  std::string bin() const { return tree() + "/Bin/OS2"; }

  // Runs the build on a terminal, Enter typed ahead, and keeps the page.
  test_support::PtyResult Build() {
    const test_support::PtyResult result =
        test_support::RunOnPty({marbuild_, tree()}, "\n", {}, "");
    EXPECT_FALSE(result.timed_out);
    screen_.Feed(result.output);
    return result;
  }
  std::string Row(int row) const { return screen_.Row(row); }

  test_support::VtScreen screen_;
};

TEST_F(SampleBuildTest, WholeTreeIsGenerated) {
  const test_support::PtyResult result = Build();

  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(Row(6), "");
  EXPECT_EQ(Row(10), "All Compile");
  EXPECT_EQ(Row(11), "QXOrvel generated");
  // The compiler files, the runtime files and the IDE files of the build's
  // tables, whatever the spelling of the names.
  const std::vector<std::string> expected = {
      "KPDLL25.DLL",  "KPDLL30.DLL", "QXHLPC10.EXE", "QXHLPD10.DLL", "QXKPC10.EXE", "QXKPD10.DLL",
      "QXKPDB10.DLL", "QXORVD.DLL",  "QXORVEL.EXE",  "QXRCC10.EXE",  "QXRCD10.DLL"};
  EXPECT_EQ(NamesInCapitals(bin()), expected);
  for (const char* name :
       {"QXHLPC10.exe", "QXRCC10.exe", "QXKPC10.exe", "KPDLL25.DLL", "QXHLPD10.dll", "QXRCD10.dll",
        "QXKPD10.dll", "QXKPDB10.DLL", "QXOrvD.DLL", "QXOrvel.EXE"}) {
    EXPECT_TRUE(IsElfFile(bin() + "/" + name)) << name;
  }
  EXPECT_TRUE(FileExists(tree() + "/OS/OS2/Lib/KpSystem.KPU"));
  const std::string log = Log();
  EXPECT_TRUE(LogHasRecord(log, "Copy QXOrvel in to BIN-Dir")) << log;
  EXPECT_EQ(log.find("Error at ["), std::string::npos) << log;
  // Nothing to tell on standard error: no fault, no warning, the whole log.
  EXPECT_EQ(result.output.find("marbuild: "), std::string::npos) << result.output;
}

// A target of the build: its argument, its folder name and the extension of
// its compiled units.
struct TargetCase {
  const char* name;
  std::vector<std::string> args;  // after the root
  const char* folder;
  const char* unit_ext;
};

void PrintTo(const TargetCase& target, std::ostream* out) { *out << target.name; }

class LongRootTest : public SampleBuildTest, public testing::WithParamInterface<TargetCase> {};

// Both real libraries take the long form of the block, so a root far beyond
// the 255 characters of a block slot builds; the log keeps its record limit.
TEST_P(LongRootTest, RootOf1000CharactersBuilds) {
  const TargetCase& target = GetParam();
  const bool windows = std::string(target.folder) == "WIN32";
  if (windows) {
    const std::string missing = test_support::Win32ToolchainMissing();
    if (!missing.empty()) GTEST_SKIP() << missing;
  }
  // The IDE program of the target: a Linux program for OS/2, a Windows one for Win32.
  auto built = [&](const std::string& path) {
    return windows ? test_support::PeKind(path) == "console program" : IsElfFile(path);
  };
  std::string deep = temp_.path();
  while (deep.size() < 1000 - 60) deep += "/" + std::string(200, 'd');
  deep.resize(1000 - std::string("/tree/").size());
  while (deep.back() == '/') deep.pop_back();
  const std::string root = deep + std::string(1000 - 6 - deep.size(), 'x') + "/tree";
  const std::string root_arg = root + "/";
  ASSERT_EQ(root_arg.size(), 1000u);
  std::filesystem::create_directories(root);
  CopyTree(SampleTreeDir(), root);
  std::vector<std::string> command = {marbuild_, root_arg};
  command.insert(command.end(), target.args.begin(), target.args.end());

  const test_support::PtyResult result = test_support::RunOnPty(command, "\n", {}, "");

  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_TRUE(built(root + "/Bin/" + target.folder + "/QXOrvel.EXE"));
  EXPECT_TRUE(FileExists(root + "/OS/" + target.folder + "/Lib/KpSystem" + target.unit_ext));
  const std::string log = Log();
  EXPECT_TRUE(LogHasRecord(log, "Copy QXOrvel in to BIN-Dir")) << log;
  std::size_t start = 0;
  std::size_t longest = 0;
  for (std::size_t end; (end = log.find("\r\n", start)) != std::string::npos; start = end + 2) {
    EXPECT_LE(end + 2 - start, 255u);
    longest = std::max(longest, end + 2 - start);
  }
  test_support::ReportFault(
      test_support::fault_area::kDeepTrees, "a source root of 1000 characters",
      "the sample tree copied below a root of 1000 characters, built with the real libraries and "
      "fpc" +
          std::string(target.args.empty() ? "" : " for " + target.args[0]),
      test_support::Ending(result) + ", " +
          test_support::Held(built(root + "/Bin/" + target.folder + "/QXOrvel.EXE"),
                             "QXOrvel.EXE built") +
          ", longest log record " + std::to_string(longest) + " bytes with its CR LF");
}

INSTANTIATE_TEST_SUITE_P(Targets, LongRootTest,
                         testing::Values(TargetCase{"OS2", {}, "OS2", ".KPU"},
                                         TargetCase{"Win32", {"-Win32"}, "WIN32", ".KPW"}),
                         [](const testing::TestParamInfo<TargetCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(SampleBuildTest, BuiltProgramsRun) {
  ASSERT_EQ(Build().exit_code, 0);

  const struct {
    const char* name;
    const char* says;
  } programs[] = {{"QXKPC10.exe", "QXKPC10 1.0 for OS/2"}, {"QXOrvel.EXE", "QXOrvel 1.0"}};
  for (const auto& program : programs) {
    const test_support::PipedResult run =
        test_support::RunPiped({bin() + "/" + program.name}, "", {}, bin());
    EXPECT_EQ(run.exit_code, 0) << program.name << "\n" << run.out << run.err;
    EXPECT_NE(run.out.find(program.says), std::string::npos) << program.name << "\n" << run.out;
  }
}

TEST_F(SampleBuildTest, ErrorVariantShowsTheFaultWithItsPlace) {
  CopyTree(ErrorOverlayDir(), tree());
  const std::string expected = ExpectedErrorLine();
  // The expected line names the real place of the fault: "DropPrefix" stands
  // at line 31, column 5 of the overlaid source.
  ASSERT_EQ(expected.rfind("Error at [31,5] in KpInet.pas  \"", 0), 0u) << expected;
  const std::string source = ReadFile(tree() + "/Library/Source/Internet/KpInet.pas");
  std::size_t at = 0;
  for (int line = 1; line < 31; ++line) at = source.find('\n', at) + 1;
  EXPECT_EQ(source.substr(at + 4, 10), "DropPrefix");

  const test_support::PtyResult result = Build();

  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(Row(6), expected);
  EXPECT_EQ(Row(10), "");
  EXPECT_EQ(Row(11), "QXOrvel not generated");
  const std::string log = Log();
  EXPECT_TRUE(LogHasRecord(log, expected)) << log;
  // The build stops after the library groups.
  EXPECT_FALSE(LogHasRecord(log, "Compile CompilerPas-Files")) << log;
  EXPECT_FALSE(FileExists(bin() + "/QXOrvel.EXE"));
  // After the verdict, the fault in the form of compilers and make, with the
  // path of the source as the library reported it: whole.
  const std::string prefix = "Error at [31,5] in KpInet.pas  \"";
  const std::string text = expected.substr(prefix.size(), expected.size() - prefix.size() - 1);
  const std::string line = std::filesystem::canonical(tree()).string() +
                           "/Library/Source/Internet/KpInet.pas:31:5: error: " + text + "\r\n";
  const std::size_t verdict = result.output.find("QXOrvel not generated");
  ASSERT_NE(verdict, std::string::npos);
  EXPECT_NE(result.output.find(line, verdict), std::string::npos) << result.output;
}

// An options file that would make the linker write a map file outside the
// tree ends the build before fpc runs, naming its line; nothing is written
// there.
TEST_F(SampleBuildTest, AnOptionsFileThatWouldMakeTheLinkerWriteOutsideFailsTheBuild) {
  const std::string outside = temp_.Sub("outside");
  test_support::WriteFile(outside + "/MakeRTL.map", "kept as it was\n");
  const std::string option = "-k-Map=" + outside + "/MakeRTL.map";
  test_support::WriteFile(tree() + "/Library/Source/MakeRTL.fpcopt",
                          "-k--as-needed\n" + option + "\n");

  const test_support::PtyResult result = Build();

  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(Row(11), "QXOrvel not generated");
  const std::string expected =
      "Fatal Error at [2,1] in MakeRTL.fpcopt  \"MakeRTL.fpcopt:2: option " + option +
      " is not allowed here (it would let the linker write outside the "
      "build)\"";
  EXPECT_TRUE(LogHasRecord(Log(), expected)) << Log();
  // The build stops after the library groups.
  EXPECT_FALSE(LogHasRecord(Log(), "Compile CompilerPas-Files")) << Log();
  EXPECT_EQ(test_support::ListDir(outside), std::vector<std::string>{"MakeRTL.map"});
  EXPECT_EQ(ReadFile(outside + "/MakeRTL.map"), "kept as it was\n");
}

// A unit of the internet group replaced by one that makes fpc report a
// message of one kind; no other unit uses it.
struct FpcMessageCase {
  const char* name;
  const char* source;
  const char* log_line;
  bool generated;
  // After the verdict on standard error; {UNIT} stands for the unit's full
  // path, {PROG} for the program folder.
  const char* reason;
};

void PrintTo(const FpcMessageCase& message, std::ostream* out) { *out << message.name; }

const FpcMessageCase kFpcMessages[] = {
    {"Warning",
     "unit KpInet;\n"
     "\n"
     "interface\n"
     "\n"
     "function UrlPort(const Url: string): Integer;\n"
     "\n"
     "implementation\n"
     "\n"
     "function UrlPort(const Url: string): Integer;\n"
     "var\n"
     "  Port: Integer;\n"
     "begin\n"
     "  UrlPort := Port + Length(Url);\n"
     "end;\n"
     "\n"
     "end.\n",
     "Warning at [13,14] in KpInet.pas  \"Local variable \"Port\" does not seem to be "
     "initialized\"",
     true, "marbuild: 1 warning (see the build log {PROG}/MARBUILD.LOG)"},
    {"Error",
     "unit KpInet;\n"
     "\n"
     "interface\n"
     "\n"
     "function UrlPort(const Url: string): Integer;\n"
     "\n"
     "implementation\n"
     "\n"
     "function UrlPort(const Url: string): Integer;\n"
     "var\n"
     "  Port: Integer;\n"
     "  Port: Integer;\n"
     "begin\n"
     "  Port := Length(Url);\n"
     "  UrlPort := Port;\n"
     "end;\n"
     "\n"
     "end.\n",
     "Error at [12,7] in KpInet.pas  \"Duplicate identifier \"Port\"\"", false,
     "{UNIT}:12:7: error: Duplicate identifier \"Port\""},
    {"FatalError",
     "unit KpInet;\n"
     "\n"
     "interface\n"
     "\n"
     "implementation\n"
     "\n"
     "uses\n"
     "  KpNet;\n"
     "\n"
     "end.\n",
     "Fatal Error at [8,3] in KpInet.pas  \"Can't find unit KpNet used by KpInet\"", false,
     "{UNIT}:8:3: fatal error: Can't find unit KpNet used by KpInet"},
};

class FpcMessageTest : public SampleBuildTest,
                       public testing::WithParamInterface<FpcMessageCase> {};

TEST_P(FpcMessageTest, ReachesTheLogWithItsKind) {
  const FpcMessageCase& message = GetParam();
  test_support::WriteFile(tree() + "/Library/Source/Internet/KpInet.pas", message.source);

  const test_support::PtyResult result = Build();

  const std::string log = Log();
  EXPECT_TRUE(LogHasRecord(log, message.log_line)) << log;
  if (message.generated) {
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(Row(6), "");
    EXPECT_EQ(Row(11), "QXOrvel generated");
  } else {
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(Row(6), message.log_line);
    EXPECT_EQ(Row(11), "QXOrvel not generated");
  }
  std::string reason = message.reason;
  for (const auto& [name, value] :
       {std::pair<std::string, std::string>{"{UNIT}", std::filesystem::canonical(tree()).string() +
                                                          "/Library/Source/Internet/KpInet.pas"},
        {"{PROG}", temp_.Sub("program")}}) {
    const std::size_t at = reason.find(name);
    if (at != std::string::npos) reason.replace(at, name.size(), value);
  }
  const std::size_t verdict = result.output.find(Row(11));
  ASSERT_NE(verdict, std::string::npos);
  EXPECT_NE(result.output.find(reason + "\r\n", verdict), std::string::npos) << result.output;
}

INSTANTIATE_TEST_SUITE_P(Kinds, FpcMessageTest, testing::ValuesIn(kFpcMessages),
                         [](const testing::TestParamInfo<FpcMessageCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace sample_build_test
