// The message callback of the compiler libraries.
#pragma once

#include <cstdint>
#include <string>

namespace compiler {

// The log line of one message (without timestamp), cut to 255 characters.
std::string FormatCompilerMessage(const char* msg, const char* file_name, int32_t kind,
                                  int32_t line, int32_t column);

// Writes the message to the build log; errors and fatal errors also go to the
// error row of the console and raise BuildFailed. Null texts count as empty.
extern "C" void ShowCompilerMessages(const char* Msg, const char* FileName, int32_t MsgKind,
                                     int32_t Line, int32_t Column);

// Reports a library call that raised an error and raises BuildFailed.
void ReportInternalCompilerError();

// Reports a request that is not handed over because a text does not fit into
// its slot of the block (cut, it would name other files), as an internal
// compiler error.
void ReportPathTooLong();

}  // namespace compiler
