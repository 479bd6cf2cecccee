// Compiler libraries that cannot be bound: missing, not loadable, or without
// their main entry.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "marbuild_fixture.h"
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
  // The log up to the request that meets the unbound library.
  std::function<std::vector<std::string>(const ExpectedLog&)> log_before_error;
  std::function<std::vector<Request>(const Layout&, const BuildPlan&)> requests;
};

void PrintTo(const UnboundCase& c, std::ostream* out) { *out << c.name; }

ProgramSetup Without(bool pascal, const std::string& replacement = "") {
  ProgramSetup setup;
  (pascal ? setup.pascal_library : setup.resource_library) = replacement;
  return setup;
}

std::vector<std::string> UpToFirstScript(const ExpectedLog& log) {
  return Concat(
      {log.start, log.check_directories, log.copy_kpdll, First(log.library_resources, 2)});
}

std::vector<Request> NoRequest(const Layout&, const BuildPlan&) { return {}; }

const UnboundCase kUnbound[] = {
    {"ResourceLibraryMissing", Without(false), "last:2,", "QXRCD10.DLL", UpToFirstScript,
     NoRequest},
    {"ResourceLibraryNotLoadable", Without(false, test_support::kNotLoadablePath), "last:8,",
     "QXRCD10.DLL", UpToFirstScript, NoRequest},
    {"PascalLibraryMissing", Without(true), "last:2,", "QXKPD10.DLL",
     [](const ExpectedLog& log) {
       return Concat({log.start, log.check_directories, log.copy_kpdll, log.library_resources,
                      First(log.libraries, 5)});
     },
     LibraryResourceRequests},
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

  const ExpectedLog log = Log();
  ExpectLines(LogRecords(), Concat({unbound.log_before_error(log), {kInternalError}, log.stop}));
  const bool pascal = std::string(unbound.library) == "QXKPD10.DLL";
  ExpectCalls(unbound.requests(Dirs(), plan_), !pascal, pascal);
}

INSTANTIATE_TEST_SUITE_P(Marbuild, UnboundLibraryTest, testing::ValuesIn(kUnbound),
                         [](const testing::TestParamInfo<UnboundCase>& info) {
                           return std::string(info.param.name);
                         });

// LOADKPDLL that raises: the library stays bound without its load and free
// entries, silently, and the build runs as usual.
TEST_F(MarbuildTest, LoadEntryThatThrowsIsDroppedSilently) {
  extra_env_["KPTEST_LOADKPDLL_THROW"] = "1";
  Arrange();

  const test_support::PtyResult result = RunOnPty(BuildArgs());

  EXPECT_EQ(result.exit_code, 0);
  for (int row : {5, 6, 7, 8, 9}) EXPECT_EQ(Row(row), "") << "row " << row;
  EXPECT_EQ(Row(11), kGenerated);
  ExpectLines(LogRecords(), Log().All());
  ExpectCalls(AllRequests(Dirs(), plan_));
}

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
  ExpectLines(LogRecords(), Log().start);
  EXPECT_TRUE(Calls().empty());
}

}  // namespace
}  // namespace marbuild_test
