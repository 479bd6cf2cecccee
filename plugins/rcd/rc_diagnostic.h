// A fault found in a resource script, by the lexer or the statement compiler.
#pragma once

#include <cstdint>
#include <string>

namespace qxrcd {

struct Diagnostic {
  std::string file;
  int32_t line = 0;
  int32_t column = 0;
  std::string text;
};

}  // namespace qxrcd
