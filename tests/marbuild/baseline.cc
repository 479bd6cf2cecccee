/*
 * Loads expected output from text files and compares it with what a run produced, either as lists
 * of text records or as the parameter blocks of library calls. Records come from Baseline and can
 * be cut or extended with UpTo and InsertAfter before ExpectRecords compares them. Calls go
 * through ParseCalls into a list of fields, from which ExpectCall rebuilds a whole block and
 * compares it byte by byte. Malformed expectation files throw, while differences in the results
 * are reported as GoogleTest failures. Placeholders in texts are filled in by Substitute, which
 * ExpectCall applies itself but Baseline and ExpectRecords do not.
 */
#include "baseline.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

#include "support/files.h"

#ifndef MARBUILD_EXPECTED_DIR
#error "MARBUILD_EXPECTED_DIR must name the folder of the expected output"
#endif

namespace marbuild_test {
namespace {

constexpr size_t kBlockSize = 2340;
constexpr size_t kTextSlot = 256;
constexpr size_t kCallbackOffset = 8;

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  // The search resumes behind the inserted text, so a replacement that contains the searched text
  // is not expanded again and the loop ends.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::string Path(const std::string& file) {
  return std::string(MARBUILD_EXPECTED_DIR) + "/" + file;
}

// False means only that the one-based number is out of range, so callers must not index with it. A
// differing text is recorded as a failure but still returns true, and the caller carries on with
// its edit.
bool CheckRecord(const std::vector<std::string>& records, const Record& record) {
  if (record.number == 0 || record.number > records.size()) {
    ADD_FAILURE() << "no record " << record.number << " (" << record.text << ") among "
                  << records.size();
    return false;
  }
  EXPECT_EQ(records[record.number - 1], record.text) << "record " << record.number;
  return true;
}

// Strips spaces only; tabs and other white space stay.
std::string Trim(const std::string& text) {
  const size_t start = text.find_first_not_of(' ');
  if (start == std::string::npos) return "";
  return text.substr(start, text.find_last_not_of(' ') - start + 1);
}

// A field line is an offset, a one-word name and a value. A quoted value leaves number unset,
// which is how ExpectCall tells texts from integers.
BlockField ParseField(const std::string& line, const std::string& where) {
  std::istringstream words(line);
  BlockField field;
  std::string rest;
  if (!(words >> field.offset >> field.name)) throw std::runtime_error(where + ": not a field");
  std::getline(words, rest);
  rest = Trim(rest);
  // The length check keeps a single quote character from counting as both the opening and the
  // closing one.
  if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"') {
    field.text = rest.substr(1, rest.size() - 2);
  } else {
    size_t used = 0;
    try {
      field.number = static_cast<int32_t>(std::stol(rest, &used));
    } catch (const std::exception&) {
      used = 0;
    }
    // The whole value must be consumed: "12x" stops at used 2 of 3 and is refused. A value without
    // digits or beyond the range of long arrives here with used 0.
    if (used == 0 || used != rest.size()) {
      throw std::runtime_error(where + ": neither a number nor a quoted text: " + rest);
    }
  }
  if (field.offset >= kBlockSize) throw std::runtime_error(where + ": offset outside the block");
  return field;
}

// "" when equal, else the first offset that differs.
std::string BlockDifference(const std::vector<uint8_t>& actual,
                            const std::vector<uint8_t>& expected) {
  // Only the common length is compared; ExpectCall makes sure beforehand that both blocks have the
  // same size.
  for (size_t i = 0; i < actual.size() && i < expected.size(); ++i) {
    if (actual[i] != expected[i]) {
      return "offset " + std::to_string(i) + " holds " + std::to_string(actual[i]) + ", expected " +
             std::to_string(expected[i]);
    }
  }
  return "";
}

}  // namespace

std::string Substitute(std::string text, const Placeholders& values) {
  text = ReplaceAll(text, "{ROOT}", values.root);
  return ReplaceAll(text, "{PROG}", values.prog);
}

std::vector<std::string> Substitute(std::vector<std::string> lines, const Placeholders& values) {
  for (std::string& line : lines) line = Substitute(line, values);
  return lines;
}

std::vector<std::string> Baseline(const std::string& file) {
  const std::string text = test_support::ReadFile(Path(file));
  // The required final line end exposes a file cut off in its last line, which getline would
  // accept silently.
  if (text.empty() || text.back() != '\n') {
    throw std::runtime_error(file + ": empty or without a line end at the end");
  }
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.find('\r') != std::string::npos) throw std::runtime_error(file + ": CR in " + line);
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> UpTo(const std::vector<std::string>& records, const Record& last) {
  // An out-of-range number has already been reported, so the uncut list is returned and the test
  // can go on.
  if (!CheckRecord(records, last)) return records;
  return First(records, last.number);
}

std::vector<std::string> InsertAfter(std::vector<std::string> records, const Record& after,
                                     const std::vector<std::string>& lines) {
  if (!CheckRecord(records, after)) return records;
  // The one-based number is also the zero-based index of the next record: after record 3, the new
  // lines become records 4 and up.
  records.insert(records.begin() + static_cast<std::ptrdiff_t>(after.number), lines.begin(),
                 lines.end());
  return records;
}

std::vector<ExpectedCall> ParseCalls(const std::string& text, const std::string& origin) {
  std::vector<ExpectedCall> calls;
  std::istringstream in(text);
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    // Counted before blank and comment lines are skipped, so the positions in error messages match
    // the file.
    ++number;
    const std::string where = origin + ":" + std::to_string(number);
    const std::string content = Trim(line);
    if (content.empty() || content[0] == '#') continue;
    // A leading digit marks a field of the latest call, so a library name cannot start with one.
    if (content[0] >= '0' && content[0] <= '9') {
      if (calls.empty()) throw std::runtime_error(where + ": field before the first call");
      calls.back().fields.push_back(ParseField(content, where));
      continue;
    }
    std::istringstream words(content);
    ExpectedCall call;
    std::string extra;
    if (!(words >> call.library >> call.entry) || (words >> extra)) {
      throw std::runtime_error(where + ": expected \"LIBRARY ENTRY\": " + content);
    }
    calls.push_back(call);
  }
  return calls;
}

std::vector<ExpectedCall> BaselineCalls(const std::string& file) {
  return ParseCalls(test_support::ReadFile(Path(file)), file);
}

void ExpectCall(const test_support::PluginCall& call, const ExpectedCall& expected,
                const Placeholders& values) {
  EXPECT_EQ(call.library, expected.library);
  EXPECT_EQ(call.entry, expected.entry);
  ASSERT_EQ(call.block.size(), kBlockSize);

  // Starting from zeros means that a byte no field describes must be zero in the actual block too,
  // apart from the callback address.
  std::vector<uint8_t> block(kBlockSize, 0);
  for (const BlockField& field : expected.fields) {
    SCOPED_TRACE("offset " + std::to_string(field.offset) + " (" + field.name + ")");
    // Tests whether a number is present, not its value, so an expected 0 is checked here as well.
    if (field.number) {
      ASSERT_LE(field.offset + 4, kBlockSize);
      EXPECT_EQ(test_support::BlockInt32(call.block, field.offset), *field.number);
      // The bytes are laid down lowest first, so 258 becomes 2, 1, 0, 0; going through unsigned
      // turns -1 into four bytes of 255.
      const auto value = static_cast<uint32_t>(*field.number);
      for (size_t i = 0; i < 4; ++i)
        block[field.offset + i] = static_cast<uint8_t>(value >> (8 * i));
    } else {
      const std::string text = Substitute(field.text, values);
      // Strictly shorter than the slot, so at least one zero byte follows the text. The rest of
      // the slot has to be zero as well unless another field fills it.
      ASSERT_LT(text.size(), kTextSlot) << "the expected text does not fit its slot";
      ASSERT_LE(field.offset + kTextSlot, kBlockSize);
      EXPECT_EQ(test_support::BlockText(call.block, field.offset), text);
      std::copy(text.begin(), text.end(),
                block.begin() + static_cast<std::ptrdiff_t>(field.offset));
    }
  }
  // The address is not predictable from the expectation file, so it is copied from the actual
  // block and drops out of the final comparison.
  const auto address = call.block.begin() + kCallbackOffset;
  std::copy(address, address + sizeof(void*), block.begin() + kCallbackOffset);
  EXPECT_EQ(BlockDifference(call.block, block), "");
}

void ExpectRecords(const std::vector<std::string>& actual,
                   const std::vector<std::string>& expected) {
  // Stops at the first difference, since one extra or lost record would shift all that follow. If
  // the common part matches, only the first surplus record is named: 5 actual against 3 expected
  // reports record 4.
  const size_t common = std::min(actual.size(), expected.size());
  for (size_t i = 0; i < common; ++i) {
    if (actual[i] != expected[i]) {
      ADD_FAILURE() << "record " << i + 1 << " differs:\n  actual:   " << actual[i]
                    << "\n  expected: " << expected[i];
      return;
    }
  }
  if (actual.size() > common) {
    ADD_FAILURE() << "unexpected record " << common + 1 << ": " << actual[common];
  }
  if (expected.size() > common) {
    ADD_FAILURE() << "missing record " << common + 1 << ": " << expected[common];
  }
}

}  // namespace marbuild_test
