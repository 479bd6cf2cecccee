// Turns one line of fpc's output into a compiler message.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qxkpd {

struct FpcMessage {
  int32_t kind = 2;  // 1 progress, 2 information, 3 warning, 4 error, 5 fatal
  std::string file;  // as fpc printed it; empty when the line names none
  int32_t line = 0;
  int32_t column = 0;
  std::string text;             // for warnings and errors the text after "Error: " etc.
  bool lines_compiled = false;  // the closing "N lines compiled" line; N is in `line`
};

FpcMessage ParseFpcLine(std::string_view line);

}  // namespace qxkpd
