/*
 * Turns a text record of plug-in calls into PluginCall values, one for each line that is not
 * empty. Words are split at blanks, and the entry name decides what must follow: two hex strings
 * for the main entries, a length and hex characters for LOADKPDLL, nothing for others. The
 * remaining functions pick calls by entry and read values out of a decoded block.
 */
#include "support/plugin_record.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace test_support {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool DecodeHex(const std::string& text, std::vector<uint8_t>* bytes) {
  if (text.size() % 2 != 0) return false;
  bytes->clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    int high = HexDigit(text[i]);
    int low = HexDigit(text[i + 1]);
    if (high < 0 || low < 0) return false;
    // "c9" gives 12 * 16 + 9 = 201.
    bytes->push_back(static_cast<uint8_t>(high * 16 + low));
  }
  return true;
}

bool IsMainEntry(const std::string& entry) {
  return entry == "INVOKEKPC" || entry == "INVOKERES" || entry == "INVOKEHLP";
}

bool ParseLine(const std::string& line, PluginCall* call) {
  std::istringstream words(line);
  if (!(words >> call->library >> call->entry)) return false;
  if (IsMainEntry(call->entry)) {
    std::string block, result;
    if (!(words >> block >> result)) return false;
    return DecodeHex(block, &call->block) && DecodeHex(result, &call->result);
  }
  if (call->entry == "LOADKPDLL") {
    size_t length = 0;
    std::string chars;
    if (!(words >> length)) return false;
    words >> chars;  // absent for a length of 0
    std::vector<uint8_t> bytes;
    // The count is in bytes, not digits: "3 2f612f" passes as three bytes. With a length of 0,
    // chars stays empty and decodes to no bytes.
    if (!DecodeHex(chars, &bytes) || bytes.size() != length) return false;
    call->load_dir.assign(bytes.begin(), bytes.end());
  }
  return true;
}

}  // namespace

std::vector<PluginCall> ReadPluginRecord(const std::string& path) {
  std::vector<PluginCall> calls;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    PluginCall call;
    if (!ParseLine(line, &call)) {
      // Only the start of the line is quoted, as the hex of a block runs to thousands of digits.
      throw std::runtime_error("bad plug-in record line in " + path + ": " + line.substr(0, 80));
    }
    calls.push_back(std::move(call));
  }
  return calls;
}

std::vector<PluginCall> CallsOf(const std::vector<PluginCall>& calls, const std::string& entry) {
  std::vector<PluginCall> selected;
  for (const PluginCall& call : calls) {
    if (call.entry == entry) selected.push_back(call);
  }
  return selected;
}

std::string BlockText(const std::vector<uint8_t>& block, size_t offset) {
  std::string text;
  // An offset at or past the end gives an empty text.
  for (size_t i = offset; i < block.size() && block[i] != 0; ++i) {
    text.push_back(static_cast<char>(block[i]));
  }
  return text;
}

int32_t BlockInt32(const std::vector<uint8_t>& block, size_t offset) {
  if (offset + 4 > block.size()) {
    throw std::out_of_range("BlockInt32: offset " + std::to_string(offset) + " outside the block");
  }
  uint32_t value = 0;
  // Starts at the highest byte, so the result does not depend on the byte order of the machine: c9
  // 00 00 00 gives 0, 0, 0 and then 201.
  for (int i = 3; i >= 0; --i) value = (value << 8) | block[offset + i];
  return static_cast<int32_t>(value);
}

}  // namespace test_support
