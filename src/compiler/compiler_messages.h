// The message callback of the compiler libraries.
#pragma once

#include <cstdint>
#include <string>

#include "compiler/compile_run.h"

namespace compiler {

// The log line of one message (without timestamp), cut to 255 characters.
std::string FormatCompilerMessage(const char* msg, const char* file_name, int32_t kind,
                                  int32_t line, int32_t column);

// Writes the message to the run's build log; errors and fatal errors also go
// to the error row of the console, raise BuildFailed and are reported whole
// for standard error; warnings are counted. Null texts count as empty.
void ReportCompilerMessage(CompileRun& run, const char* Msg, const char* FileName, int32_t MsgKind,
                           int32_t Line, int32_t Column);

// The callback handed to the libraries in the block. The contract gives it
// no argument of the caller's, so it reports to the run of the library call
// in progress; outside a call it drops the message.
extern "C" void ShowCompilerMessages(const char* Msg, const char* FileName, int32_t MsgKind,
                                     int32_t Line, int32_t Column);

// Makes `run` the one that ShowCompilerMessages reports to, for as long as
// the object lives: the span of one library call.
class MessageRunScope {
 public:
  explicit MessageRunScope(CompileRun& run);
  ~MessageRunScope();
  MessageRunScope(const MessageRunScope&) = delete;
  MessageRunScope& operator=(const MessageRunScope&) = delete;

 private:
  CompileRun* previous_;
};

// Reports a library call that raised an error and raises BuildFailed.
void ReportInternalCompilerError(CompileRun& run);

// Reports a request that is not handed over because a text does not fit into
// its slot of the block (cut, it would name other files), as an internal
// compiler error.
void ReportPathTooLong(CompileRun& run);

}  // namespace compiler
