// Rows of docs/RELIABILITY.md, written by the tests that provoke the faults:
// each row is kept as properties of the running test, which GoogleTest puts
// into its XML output (--gtest_output=xml:FILE), and scripts/reliability_report.py
// turns those files into the table. The words of the "observed" column are
// made from what the test saw, so that the table says no more than the run.
#pragma once

#include <string>
#include <string_view>

namespace test_support {

// The areas of the report, in its order; the script reads this list from
// here, and names an area that no test reports as not yet in the suite.
namespace fault_area {
inline constexpr char kInterruptedRuns[] = "interrupted runs";
inline constexpr char kNonRegularFiles[] = "files that are no regular files";
inline constexpr char kFailedUpdates[] = "project files that cannot be updated";
inline constexpr char kRewriteKeeps[] = "what a rewrite keeps";
inline constexpr char kLinks[] = "links and cycles";
inline constexpr char kTemporaryFiles[] = "temporary files";
inline constexpr char kBuildLog[] = "the build log";
inline constexpr char kConcurrentRuns[] = "concurrent runs";
inline constexpr char kLibraries[] = "crashing, throwing and flooding libraries";
inline constexpr char kFailedBuilds[] = "failed builds";
inline constexpr char kDeepTrees[] = "deep trees and long names";
inline constexpr char kGarbageIni[] = "garbage ini input";
inline constexpr char kOddRoots[] = "odd source roots";
inline constexpr char kTestSupport[] = "fault injection and hang guards of the tests";
inline constexpr char kFuzzing[] = "fuzzing";
}  // namespace fault_area

// Starts a row: the fault that the running test provokes and how. A test
// that records the property "reliability_report" = "omit" is left out. Call it
// before anything that may skip the test, so that a skipped test still shows
// its fault. A test of several cases starts a row for each.
void ReportFault(std::string_view area, std::string_view fault, std::string_view provoked);

// What the test saw of the fault of the row started last.
void ReportObserved(std::string_view observed);

// Both at once, for a test that cannot be skipped before it has seen the fault.
void ReportFault(std::string_view area, std::string_view fault, std::string_view provoked,
                 std::string_view observed);

// Pieces of an observation.

// "exit code N", or "ended by SIGNAL" when a signal ended the program.
std::string Ending(int exit_code, int signal);
template <typename Result>
std::string Ending(const Result& result) {
  return Ending(result.exit_code, result.signal);
}

// Standard error as it came: `stderr "LINE" "LINE"`, or "nothing on stderr".
std::string Stderr(std::string_view err);

// `what` when it held, else "NOT " + what.
std::string Held(bool held, std::string_view what);

// The bytes with line ends, tabs and other control bytes written as escapes
// (\r, \n, \t, \0, \xNN).
std::string Printable(std::string_view bytes);

}  // namespace test_support
