// Any line of compiler output: no crash, and a message the driver can show.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "kpd/fpc_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const qxkpd::FpcMessage msg = qxkpd::ParseFpcLine(line);
  FUZZ_CHECK(msg.kind >= 1 && msg.kind <= 5);
  FUZZ_CHECK(msg.line >= 0 && msg.column >= 0);
  FUZZ_CHECK(!msg.lines_compiled || msg.kind == 1);
  FUZZ_CHECK(line.find(msg.file) != std::string_view::npos);
  FUZZ_CHECK(line.find(msg.text) != std::string_view::npos);
  return 0;
}
