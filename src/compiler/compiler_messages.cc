#include "compiler/compiler_messages.h"

#include <string_view>

#include "build/build_state.h"
#include "build/console_page.h"
#include "build/short_text.h"
#include "compiler/compile_block.h"

namespace compiler {

namespace {

std::string_view BareFileName(std::string_view file_name) {
  const std::size_t cut = file_name.find_last_of("\\/:");
  return cut == std::string_view::npos ? file_name : file_name.substr(cut + 1);
}

std::string Located(const char* prefix, std::string_view msg, std::string_view file, int32_t line,
                    int32_t column) {
  return std::string(prefix) + std::to_string(line) + "," + std::to_string(column) + "] in " +
         std::string(BareFileName(file)) + "  \"" + std::string(msg) + "\"";
}

}  // namespace

std::string FormatCompilerMessage(const char* msg_text, const char* file_text, int32_t kind,
                                  int32_t line, int32_t column) {
  const std::string_view msg = msg_text ? msg_text : "";
  const std::string_view file = file_text ? file_text : "";
  std::string result;
  switch (kind) {
    case 1:
      result = std::string(BareFileName(file)) + " (" + std::to_string(line) + ")";
      break;
    case 3:
      result = Located("Warning at [", msg, file, line, column);
      break;
    case 4:
      result = Located("Error at [", msg, file, line, column);
      break;
    case 5:
      result = Located("Fatal Error at [", msg, file, line, column);
      break;
    default:
      result = std::string(msg);
      break;
  }
  return build::ShortText(result);
}

extern "C" void ShowCompilerMessages(const char* Msg, const char* FileName, int32_t MsgKind,
                                     int32_t Line, int32_t Column) {
  const std::string line = FormatCompilerMessage(Msg, FileName, MsgKind, Line, Column);
  if (build::BuildLog != nullptr) build::BuildLog->WriteLine(line);
  if (MsgKind == 4 || MsgKind == 5) {
    build::BuildFailed = true;
    if (build::Env.console != nullptr) {
      // Cleared first, so that a shorter error does not leave the end of a
      // longer one behind it.
      build::Env.console->MoveCursor(1, build::kErrorRow);
      build::Env.console->ClearToEndOfRow();
      build::WriteRow(*build::Env.console, build::kErrorRow, line);
    }
  }
}

void ReportInternalCompilerError() {
  CompileResult.failed = 1;
  ShowCompilerMessages("Internal Compiler Error occured.", "", 2, 0, 0);
  build::BuildFailed = true;
}

void ReportPathTooLong() {
  build::BuildLog->WriteLine("Path too long for the compiler (more than 255 characters).");
  ReportInternalCompilerError();
}

}  // namespace compiler
