// Reads the call record that the test plug-ins write (KPTEST_RECORD).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

struct PluginCall {
  std::string library;          // "test_kpd", "test_rcd", ...
  std::string entry;            // "INVOKEKPC", "LOADKPDLL", ...
  std::vector<uint8_t> block;   // main entries: the 2340-byte parameter block
  std::vector<uint8_t> result;  // main entries: the 16-byte result record
  std::string load_dir;         // LOADKPDLL: the characters after the length byte
};

// All calls in the order they were made; a missing file gives no calls.
// A line that does not parse throws std::runtime_error naming it.
std::vector<PluginCall> ReadPluginRecord(const std::string& path);

// The calls of one entry, in order.
std::vector<PluginCall> CallsOf(const std::vector<PluginCall>& calls, const std::string& entry);

// The NUL-terminated text at `offset` (stops at the end of the block).
std::string BlockText(const std::vector<uint8_t>& block, size_t offset);

// The little-endian 32-bit value at `offset`; throws when it lies outside.
int32_t BlockInt32(const std::vector<uint8_t>& block, size_t offset);

}  // namespace test_support
