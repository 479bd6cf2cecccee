#include "compiler/reason_lines.h"

#include "platform/error_output.h"

namespace compiler {

namespace {

std::string Located(std::string_view file, int32_t line, int32_t column, std::string_view kind,
                    std::string_view text) {
  std::string result;
  if (file.empty()) {
    result = std::string(kProgramName) + ": ";
  } else {
    result = std::string(file) + ":" + std::to_string(line) + ":" + std::to_string(column) + ": ";
  }
  result += kind;
  result += text;
  return result;
}

}  // namespace

std::string CompilerErrorLine(std::string_view file, int32_t line, int32_t column, bool fatal,
                              std::string_view text) {
  return Located(file, line, column, fatal ? "fatal error: " : "error: ", text);
}

std::string CompilerWarningLine(std::string_view file, int32_t line, int32_t column,
                                std::string_view text) {
  return Located(file, line, column, "warning: ", text);
}

std::string CompileFailureLine(std::string_view source, std::string_view reason) {
  return platform::ReasonLine(kProgramName, "Compile " + std::string(source), reason);
}

}  // namespace compiler
