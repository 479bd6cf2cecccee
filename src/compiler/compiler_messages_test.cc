/*
 * Checks the message texts first as plain function results, then the callback's effect on a run.
 * The second group opens a MessageRunScope on the fixture's run, sends messages through
 * ShowCompilerMessages as a library would, and compares the console row, the log records, the
 * warning count and the failure lines. Both groups also pass measured values to ReportFault.
 */
#include "compiler/compiler_messages.h"

#include <gtest/gtest.h>

#include "support/build_fixture.h"
#include "support/fault_report.h"

namespace compiler {
namespace {

// Kinds 0 and 6 lie just outside the known range and must come out as the bare text, like kind 2.
// The row with line -1 shows that positions are printed unchecked, and the null rows must match
// what empty texts give.
TEST(FormatCompilerMessageTest, EveryKind) {
  const struct {
    const char* msg;
    const char* file;
    int32_t kind, line, column;
    const char* expected;
  } cases[] = {
      {"ignored", "/src/Lib/Unit1.pas", 1, 42, 7, "Unit1.pas (42)"},
      {"Compiling", "", 2, 0, 0, "Compiling"},
      {"unused", "C:\\x\\a.pas", 3, 3, 1, "Warning at [3,1] in a.pas  \"unused\""},
      {"Syntax error", "/src/MakeRTL.pas", 4, 12, 5,
       "Error at [12,5] in MakeRTL.pas  \"Syntax error\""},
      {"Can't find unit", "d:a.pas", 5, -1, 0,
       "Fatal Error at [-1,0] in a.pas  \"Can't find unit\""},
      {"plain", "f.pas", 0, 1, 1, "plain"},
      {"plain", "f.pas", 6, 1, 1, "plain"},
      {"no file", "", 4, 1, 2, "Error at [1,2] in   \"no file\""},
      {nullptr, nullptr, 4, 1, 2, "Error at [1,2] in   \"\""},
      {nullptr, nullptr, 2, 0, 0, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatCompilerMessage(c.msg, c.file, c.kind, c.line, c.column), c.expected);
  }
  // Kind 2 adds nothing around the text, so the 300 characters go in alone and the size shows the
  // cut exactly.
  const size_t cut = FormatCompilerMessage(std::string(300, 'm').c_str(), "", 2, 0, 0).size();
  EXPECT_EQ(cut, 255u);
  test_support::ReportFault(test_support::fault_area::kLibraries,
                            "messages with null texts, unknown kinds or overlong texts",
                            "FormatCompilerMessage of null texts, kinds 0 and 6, and a text of 300 "
                            "characters",
                            "null texts as \"" + FormatCompilerMessage(nullptr, nullptr, 4, 1, 2) +
                                "\", the 300 characters cut to " + std::to_string(cut));
}

class ShowCompilerMessagesTest : public test_support::BuildFixture {
 protected:
  void SetUp() override {
    // The base fixture is set up before the log is started on it; the start itself leaves the
    // first record that the tests expect.
    BuildFixture::SetUp();
    StartLog();
  }
};

TEST_F(ShowCompilerMessagesTest, ErrorsGoToRowSixAndRaiseTheFlag) {
  const MessageRunScope scope(run);
  ShowCompilerMessages("unused variable", "/a/b.pas", 3, 3, 1);
  // Checked between the messages, because the error that follows raises the flag and would hide a
  // warning that had wrongly done so.
  EXPECT_FALSE(run.BuildFailed);
  EXPECT_EQ(console.Row(6), "");
  ShowCompilerMessages("a rather long first error message", "/a/b.pas", 4, 12, 5);
  EXPECT_TRUE(run.BuildFailed);
  // This line is shorter than the previous error, so the row comparison would also show leftovers
  // of the longer text.
  ShowCompilerMessages("short", "c.pas", 5, 1, 1);
  EXPECT_EQ(console.Row(6), "Fatal Error at [1,1] in c.pas  \"short\"");
  EXPECT_EQ(Records(), (std::vector<std::string>{
                           "Log gestartet: /prog/MARBUILD.LOG",
                           "Warning at [3,1] in b.pas  \"unused variable\"",
                           "Error at [12,5] in b.pas  \"a rather long first error message\"",
                           "Fatal Error at [1,1] in c.pas  \"short\""}));
}

// The log record and the error row are cut at 255 characters; the line for
// standard error keeps the file as the library reported it, whole.
TEST_F(ShowCompilerMessagesTest, ErrorsAreReportedWholeAndWarningsCounted) {
  // 1 + 300 + 12 = 313 characters, more than a 255-character record could hold.
  const std::string file = "/" + std::string(300, 's') + "/MakeRTL.pas";
  const MessageRunScope scope(run);
  ShowCompilerMessages("progress", file.c_str(), 1, 10, 0);
  ShowCompilerMessages("information", "", 2, 0, 0);
  ShowCompilerMessages("unused variable", file.c_str(), 3, 3, 1);
  ShowCompilerMessages("other", "", 0, 0, 0);
  ShowCompilerMessages("Syntax error", file.c_str(), 4, 12, 5);
  ShowCompilerMessages("unused parameter", "b.pas", 3, 4, 2);
  ShowCompilerMessages("Out of memory", "c.pas", 5, 1, 1);
  ShowCompilerMessages(nullptr, nullptr, 4, 1, 2);
  // Only the two messages of kind 3 count; kinds 0, 1 and 2 add neither a warning nor a reason.
  EXPECT_EQ(run.Warnings, 2);
  EXPECT_EQ(run.Reasons, (std::vector<std::string>{file + ":12:5: error: Syntax error",
                                                   "c.pas:1:1: fatal error: Out of memory",
                                                   "marbuild: error: "}));
  // Log records carry the bare file name, so the long path adds just the 11 characters of
  // "MakeRTL.pas" to them.
  std::string longest;
  for (const std::string& record : Records()) {
    if (record.size() > longest.size()) longest = record;
  }
  test_support::ReportFault(
      test_support::fault_area::kLibraries, "messages that name files longer than a log record",
      "ShowCompilerMessages of eight messages of every kind, three naming a "
      "file of 313 characters, one with null texts",
      std::to_string(run.Warnings) + " warnings counted, " + std::to_string(run.Reasons.size()) +
          " reasons for stderr, the "
          "first " +
          std::to_string(run.Reasons[0].size()) + " characters long; longest log record " +
          std::to_string(longest.size()) + " characters");
}

}  // namespace
}  // namespace compiler
