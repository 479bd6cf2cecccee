/*
 * Tests the report helpers on the running test itself: rows are recorded as real properties, then
 * read back from the same test result and compared as a whole. The wording helpers are checked
 * separately with fixed inputs.
 */
#include "support/fault_report.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace test_support {
namespace {

// Collects the properties recorded so far by key. It needs a running test, as the test info is
// used without a null check.
std::map<std::string, std::string> Properties() {
  const testing::TestResult& result =
      *testing::UnitTest::GetInstance()->current_test_info()->result();
  std::map<std::string, std::string> properties;
  for (int i = 0; i < result.test_property_count(); ++i) {
    properties[result.GetTestProperty(i).key()] = result.GetTestProperty(i).value();
  }
  return properties;
}

// Its rows show the helper at work and are no faults: the report leaves out
// a test that carries this property.
TEST(FaultReportTest, EachRowOfATestKeepsItsOwnKeys) {
  // This key does not count as a row, because rows are counted by their fault keys; the first
  // fault below still gets the plain keys.
  testing::Test::RecordProperty("reliability_report", "omit");
  ReportFault(fault_area::kLinks, "a link cycle", "a link to its own folder", "not entered");
  ReportFault(fault_area::kBuildLog, "a full disk", "a tmpfs filled up");
  // Both observations belong to row 2, the last one started, and are joined under observed_2.
  ReportObserved("exit code 0");
  ReportObserved("the log said incomplete");
  EXPECT_EQ(Properties(), (std::map<std::string, std::string>{
                              {"reliability_report", "omit"},
                              {"area", "links and cycles"},
                              {"fault", "a link cycle"},
                              {"provoked", "a link to its own folder"},
                              {"observed", "not entered"},
                              {"area_2", "the build log"},
                              {"fault_2", "a full disk"},
                              {"provoked_2", "a tmpfs filled up"},
                              {"observed_2", "exit code 0; the log said incomplete"},
                          }));
}

TEST(FaultReportTest, ObservationsAreMadeOfWhatWasSeen) {
  EXPECT_EQ(Ending(1, 0), "exit code 1");
  // A signal other than 0 decides the wording, and the exit code is then left out.
  EXPECT_EQ(Ending(-1, SIGTERM), "ended by SIGTERM");
  EXPECT_EQ(Stderr(""), "nothing on stderr");
  EXPECT_EQ(Stderr("kprinstaller: a: not updated\nkprinstaller: b\n"),
            "stderr \"kprinstaller: a: not updated\" \"kprinstaller: b\"");
  EXPECT_EQ(Stderr("no line end"), "stderr \"no line end\"");
  EXPECT_EQ(Held(true, "bytes unchanged"), "bytes unchanged");
  EXPECT_EQ(Held(false, "bytes unchanged"), "NOT bytes unchanged");
  // The length is given because the text holds a zero byte, at which a plain literal would end;
  // the 12 bytes include it.
  EXPECT_EQ(Printable(std::string("[S]\r\n\0K=\x1A\xE4\t\\", 12)),
            "[S]\\r\\n\\0K=\\x1A\\xE4\\t\\\\");
}

}  // namespace
}  // namespace test_support
