// Filling the parameter block handed to the compiler libraries.
#pragma once

#include <string_view>

#include "compiler/compile_run.h"
#include "compiler/kp_plugin.h"

namespace compiler {

// The texts of a request, in the order of CompileRun::LongTexts.
enum class RequestText { kSource, kLibDirs, kOutDir, kOptions, kIncSrcDirs };

// Fills the run's block, its long form and the result record with zero bytes.
void ClearCompileBlock(CompileRun& run);

// Stores `text` NUL-terminated in its 256-byte slot of the designed block and
// whole in the long form. False, with the slot left empty, when it does not
// fit the slot: a path is never handed over cut.
bool SetRequestText(CompileRun& run, RequestText which, std::string_view text);

// The slot alone; false (slot left empty) when `text` does not fit.
bool SetBlockText(char (&slot)[KP_TEXT_SLOT], std::string_view text);

}  // namespace compiler
