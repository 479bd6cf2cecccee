/*
 * Records the faults a test provokes, and what it saw of them, as properties of the running
 * GoogleTest test. No row counter is kept: the number is worked out on each call by reading the
 * recorded fault keys back from the test result. ReportFault opens the row after the last one, and
 * ReportObserved adds to the last one, so the fault has to come first. The other public functions
 * keep no state and build the wording of an observation.
 */
#include "support/fault_report.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/interruption.h"

namespace test_support {
namespace {

// Row 1 keeps the plain keys; row N > 1 adds "_N", so that the cases of one
// test do not overwrite each other (a second value under the same key would).
std::string Key(const char* name, int row) {
  return row == 1 ? name : std::string(name) + "_" + std::to_string(row);
}

const testing::TestResult* CurrentResult() {
  const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
  return info == nullptr ? nullptr : info->result();
}

// The value of `key` in the running test, empty when it has none.
std::string Property(const testing::TestResult& result, const std::string& key) {
  for (int i = 0; i < result.test_property_count(); ++i) {
    const testing::TestProperty& property = result.GetTestProperty(i);
    if (property.key() == key) return property.value();
  }
  return "";
}

// The number of rows the running test has started.
int Rows(const testing::TestResult& result) {
  // Rows are counted by their fault text up to the first key that is missing or empty. ReportFault
  // turns an empty fault away, since such a row would not be counted and the next one would take
  // its number.
  int rows = 0;
  while (!Property(result, Key("fault", rows + 1)).empty()) ++rows;
  return rows;
}

}  // namespace

void ReportFault(std::string_view area, std::string_view fault, std::string_view provoked) {
  const testing::TestResult* result = CurrentResult();
  if (result == nullptr || fault.empty()) {
    ADD_FAILURE() << "ReportFault needs a running test and a fault";
    return;
  }
  // The result is live: recording the fault key raises the count, so the number is taken once,
  // before the three keys are written.
  const int row = Rows(*result) + 1;
  testing::Test::RecordProperty(Key("area", row), std::string(area));
  testing::Test::RecordProperty(Key("fault", row), std::string(fault));
  testing::Test::RecordProperty(Key("provoked", row), std::string(provoked));
}

void ReportObserved(std::string_view observed) {
  const testing::TestResult* result = CurrentResult();
  const int row = result == nullptr ? 0 : Rows(*result);
  if (row == 0) {
    ADD_FAILURE() << "ReportObserved before ReportFault";
    return;
  }
  const std::string key = Key("observed", row);
  // Recording a key again replaces its value, so the earlier text is read first and joined to the
  // new one with "; ".
  const std::string earlier = Property(*result, key);
  testing::Test::RecordProperty(
      key, earlier.empty() ? std::string(observed) : earlier + "; " + std::string(observed));
}

void ReportFault(std::string_view area, std::string_view fault, std::string_view provoked,
                 std::string_view observed) {
  ReportFault(area, fault, provoked);
  ReportObserved(observed);
}

std::string Ending(int exit_code, int signal) {
  if (signal != 0) return "ended by " + platform::SignalName(signal);
  return "exit code " + std::to_string(exit_code);
}

std::string Stderr(std::string_view err) {
  if (err.empty()) return "nothing on stderr";
  std::string text = "stderr";
  while (!err.empty()) {
    // Without a line end the rest of the text is the last line. A blank line in between stays as
    // "", while a final line end adds nothing: "a\n\nb\n" gives stderr "a" "" "b".
    const size_t end = err.find('\n');
    text += " \"" + Printable(err.substr(0, end)) + "\"";
    err = end == std::string_view::npos ? std::string_view() : err.substr(end + 1);
  }
  return text;
}

std::string Held(bool held, std::string_view what) {
  return held ? std::string(what) : "NOT " + std::string(what);
}

std::string Printable(std::string_view bytes) {
  std::string text;
  for (const char c : bytes) {
    // Where char is signed, 0xE4 would be negative and reach the %02X below as a sign-extended
    // int.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\r') {
      text += "\\r";
    } else if (c == '\n') {
      text += "\\n";
    } else if (c == '\t') {
      text += "\\t";
    } else if (c == '\0') {
      text += "\\0";
    } else if (c == '\\') {
      // Doubled, so that a backslash in the input cannot be taken for the start of an escape.
      text += "\\\\";
    } else if (byte < 0x20 || byte >= 0x7f) {
      // Backslash, x, two hex digits and the terminating zero.
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      text += escape;
    } else {
      text += c;
    }
  }
  return text;
}

}  // namespace test_support
