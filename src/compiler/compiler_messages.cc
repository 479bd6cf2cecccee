#include "compiler/compiler_messages.h"

#include <string_view>

#include "compiler/reason_lines.h"
#include "platform/short_text.h"

namespace compiler {

namespace {

// The run whose library call is in progress: the only way for the callback,
// which gets no argument of ours, to know where its message belongs.
CompileRun* current_run = nullptr;

// How the Pascal library begins the information message with its fpc
// command line.
constexpr std::string_view kCommandLinePrefix = "fpc command line: ";

std::string_view BareFileName(std::string_view file_name) {
  // Slash, backslash and colon each end the folder part, so "d:a.pas" gives "a.pas".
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
  // A string_view must not be built from a null pointer, and the library may pass one.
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
  // The cut applies to the assembled line, so position and file name use up part of the 255
  // characters.
  return platform::ShortText(result);
}

void ReportCompilerMessage(CompileRun& run, const char* Msg, const char* FileName, int32_t MsgKind,
                           int32_t Line, int32_t Column) {
  const std::string_view msg = Msg ? Msg : "";
  const std::string_view file = FileName ? FileName : "";
  const std::string line = FormatCompilerMessage(Msg, FileName, MsgKind, Line, Column);
  // The command line a library reports names folders, which are never cut
  // (a cut one would explain nothing); the page never shows it. Every other
  // record keeps to its 255 characters.
  if (MsgKind == 2 && msg.size() > line.size() && msg.rfind(kCommandLinePrefix, 0) == 0) {
    run.WriteWholeLog(msg);
  } else {
    run.WriteLog(line);
  }
  if (MsgKind == 3) {
    run.CountWarning();
    run.ListWarning(CompilerWarningLine(file, Line, Column, msg));
  }
  if (MsgKind == 4 || MsgKind == 5) {
    run.RaiseBuildFailed();
    run.ShowError(line);
    // An error at no place in the file is about the request as a whole
    // (its source is not there, no fpc).
    if (Line == 0 && Column == 0 && !file.empty()) {
      run.ReportFailure(CompileFailureLine(file, msg));
    } else {
      run.ReportFailure(CompilerErrorLine(file, Line, Column, MsgKind == 5, msg));
    }
  }
}

extern "C" void ShowCompilerMessages(const char* Msg, const char* FileName, int32_t MsgKind,
                                     int32_t Line, int32_t Column) {
  if (current_run != nullptr) {
    ReportCompilerMessage(*current_run, Msg, FileName, MsgKind, Line, Column);
  }
}

// The old pointer is saved before the body overwrites it, so a nested scope gives the outer run
// back when it ends.
MessageRunScope::MessageRunScope(CompileRun& run) : previous_(current_run) { current_run = &run; }

MessageRunScope::~MessageRunScope() { current_run = previous_; }

void ReportInternalCompilerError(CompileRun& run) {
  run.CompileResult.failed = 1;
  // Kind 2 reaches only the log, which is why BuildFailed is raised separately below.
  ReportCompilerMessage(run, "Internal Compiler Error occured.", "", 2, 0, 0);
  run.RaiseBuildFailed();
}

void ReportPathTooLong(CompileRun& run) {
  run.WriteLog("Path too long for the compiler (more than 255 characters).");
  ReportInternalCompilerError(run);
}

}  // namespace compiler
