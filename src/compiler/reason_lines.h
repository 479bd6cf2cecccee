// The lines for standard error that say why a compile failed. They are kept
// whole: the 255-character cut of log records and page rows does not apply.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace compiler {

// The program that the "PROGRAM: WHAT: REASON" lines name.
inline constexpr std::string_view kProgramName = "marbuild";

// A compiler's error in the form of compilers and make:
// "FILE:LINE:COLUMN: error: TEXT" ("fatal error:" for a fatal one), with the
// file as the library reported it. Without a file, the program stands in
// its place: "marbuild: error: TEXT".
std::string CompilerErrorLine(std::string_view file, int32_t line, int32_t column, bool fatal,
                              std::string_view text);

// A compiler's warning in the same form: "FILE:LINE:COLUMN: warning: TEXT".
std::string CompilerWarningLine(std::string_view file, int32_t line, int32_t column,
                                std::string_view text);

// A request that failed as a whole: "marbuild: Compile SOURCE: REASON".
std::string CompileFailureLine(std::string_view source, std::string_view reason);

}  // namespace compiler
