// Filling the parameter block handed to the compiler libraries.
#pragma once

#include <string_view>

#include "compiler/compile_run.h"
#include "compiler/kp_plugin.h"

namespace compiler {

// Fills the run's block and result record with zero bytes.
void ClearCompileBlock(CompileRun& run);

// Stores `text` NUL-terminated in a 256-byte slot; false (slot left empty)
// when it does not fit, since a path is never handed over cut.
bool SetBlockText(char (&slot)[KP_TEXT_SLOT], std::string_view text);

}  // namespace compiler
