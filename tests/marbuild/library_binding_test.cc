// Compiler libraries that cannot be bound: missing, not loadable, or without
// their main entry.
#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "marbuild_fixture.h"
#include "support/fault_report.h"
#include "support/test_paths.h"

namespace marbuild_test {
namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct UnboundCase {
  const char* name;
  ProgramSetup setup;
  const char* last_line;  // after "last:", up to the program directory
  const char* library;
  const char* loaded;  // the other library, which is bound
  Record last;         // the full build's log up to the request that meets the unbound library
  size_t calls;        // the first main-entry calls of a full build that are made
};

void PrintTo(const UnboundCase& c, std::ostream* out) { *out << c.name; }

ProgramSetup Without(bool pascal, const std::string& replacement = "") {
  ProgramSetup setup;
  (pascal ? setup.pascal_library : setup.resource_library) = replacement;
  return setup;
}

const Record kFirstScript = {19, "Compile: {ROOT}Library/Source/RC/Curs_OS2.RC"};

const UnboundCase kUnbound[] = {
    {"ResourceLibraryMissing", Without(false), "last:2,", "QXRCD10.DLL", "test_kpd", kFirstScript,
     0},
    {"ResourceLibraryNotLoadable", Without(false, test_support::kNotLoadablePath), "last:8,",
     "QXRCD10.DLL", "test_kpd", kFirstScript, 0},
    {"PascalLibraryMissing",
     Without(true),
     "last:2,",
     "QXKPD10.DLL",
     "test_rcd",
     {24,
      "IncSrcdir:{ROOT}Library/Source/RTL/;{ROOT}Library/Source/RTL/OS2/;{ROOT}Library/Source/RC/"},
     1},
};

class UnboundLibraryTest : public MarbuildTest, public testing::WithParamInterface<UnboundCase> {};

TEST_P(UnboundLibraryTest, IsReportedOnceAndFailsItsFirstRequest) {
  const UnboundCase& unbound = GetParam();
  SetUpProgram(unbound.setup);
  MakeTree();
  WriteScript();

  const test_support::PipedResult result = RunPiped(BuildArgs(), "\n");

  EXPECT_EQ(result.exit_code, 1);
  const std::vector<std::string> lines = Lines(result.out);
  const std::string last_line = unbound.last_line + prog_ + "/" + unbound.library;
  int last_lines = 0;
  for (const std::string& line : lines) last_lines += line.rfind("last:", 0) == 0 ? 1 : 0;
  EXPECT_EQ(last_lines, 1);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[3], last_line);  // right below the banner, before the build starts
  EXPECT_EQ(lines.back(), kNotGenerated);

  ExpectLog(
      Concat({UpTo(Baseline("full_build_os2.log"), unbound.last), {kInternalError, kLogStop}}));
  ExpectCalls(First(BaselineCalls("full_build_os2.blocks"), unbound.calls), {unbound.loaded});
  test_support::ReportFault(
      test_support::fault_area::kLibraries, "a compiler library that cannot be bound",
      std::string(unbound.library) +
          (unbound.setup.pascal_library.empty() || unbound.setup.resource_library.empty()
               ? " missing from the program folder"
               : " a text file, not a loadable library"),
      test_support::Ending(result) + ", " + std::to_string(last_lines) + " \"last:\" line (\"" +
          (lines.size() > 3 ? lines[3] : "") + "\"), stdout ends \"" + lines.back() + "\", " +
          LogEnd(2));
}

INSTANTIATE_TEST_SUITE_P(Marbuild, UnboundLibraryTest, testing::ValuesIn(kUnbound),
                         [](const testing::TestParamInfo<UnboundCase>& info) {
                           return std::string(info.param.name);
                         });

// An unhandled error: reported, then the program ends at once, without
// verdict, without releasing the log, without waiting for Enter (no input is
// typed: a wait would never end).
TEST_F(MarbuildTest, LibraryWithoutMainEntryEndsTheProgram) {
  ProgramSetup setup;
  setup.pascal_library = test_support::kTestKpdNoMainPath;
  SetUpProgram(setup);
  MakeTree();
  WriteScript();

  const test_support::PtyResult result = RunOnPty(BuildArgs(), "");

  EXPECT_EQ(result.exit_code, 1);
  ExpectBanner();
  EXPECT_EQ(Row(5), "Exception occured: INVOKEKPC");
  EXPECT_EQ(Row(6), "Program is terminated.");
  EXPECT_EQ(Row(11), "");
  EXPECT_EQ(screen_.Text().find("generated"), std::string::npos);
  ExpectLog({kLogStart});
  EXPECT_TRUE(Calls().empty());
  test_support::ReportFault(
      test_support::fault_area::kLibraries, "a compiler library without its main entry",
      "QXKPD10.DLL without INVOKEKPC, on a terminal, no input typed",
      test_support::Ending(result) + ", row 5 \"" + Row(5) + "\", row 6 \"" + Row(6) + "\", " +
          test_support::Held(!result.timed_out, "no wait for Enter") + ", " + LogEnd(2));
}

}  // namespace
}  // namespace marbuild_test
