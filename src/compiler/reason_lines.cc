/*
 * Builds the reasons for standard error as whole strings, either from a file position or, for a
 * request that failed as a whole, through platform::ReasonLine.
 */
#include "compiler/reason_lines.h"

#include "platform/error_output.h"

namespace compiler {

std::string CompilerErrorLine(std::string_view file, int32_t line, int32_t column, bool fatal,
                              std::string_view text) {
  const std::string_view kind = fatal ? "fatal error: " : "error: ";
  std::string result;
  // Line and column are left out too, as there is no file they could refer to.
  if (file.empty()) {
    result = std::string(kProgramName) + ": ";
  } else {
    result = std::string(file) + ":" + std::to_string(line) + ":" + std::to_string(column) + ": ";
  }
  result += kind;
  result += text;
  return result;
}

std::string CompileFailureLine(std::string_view source, std::string_view reason) {
  return platform::ReasonLine(kProgramName, "Compile " + std::string(source), reason);
}

}  // namespace compiler
