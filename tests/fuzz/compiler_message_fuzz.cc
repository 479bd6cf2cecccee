// Any message of a compiler library: no crash, and a line that fits a log record.
// Input: kind, line and column (32 bits each, the machine's byte order), a byte
// whose bits 0 and 1 make the message and the file name null, then the message
// and the file name, each ended by a NUL or by the end of the input.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "compiler/compiler_messages.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  int32_t numbers[3] = {};
  uint8_t nulls = 0;
  const std::size_t header = sizeof numbers + 1;
  if (size > 0) std::memcpy(numbers, data, size < sizeof numbers ? size : sizeof numbers);
  if (size >= header) nulls = data[sizeof numbers];
  const std::string texts = size > header ? std::string(data + header, data + size) : "";
  const char* msg = texts.c_str();
  const std::size_t msg_size = std::strlen(msg);
  const char* file = msg + msg_size + (msg_size < texts.size() ? 1 : 0);
  const std::string result = compiler::FormatCompilerMessage(
      nulls & 1 ? nullptr : msg, nulls & 2 ? nullptr : file, numbers[0], numbers[1], numbers[2]);
  FUZZ_CHECK(result.size() <= 255);
  return 0;
}
