// The one parameter block and result record handed to the compiler libraries.
#pragma once

#include <string_view>

#include "compiler/kp_plugin.h"

namespace compiler {

extern KpCompileParams CompileParams;
extern KpCompileResult CompileResult;

// Fills the block and the result record with zero bytes.
void ClearCompileBlock();

// Stores `text` NUL-terminated in a 256-byte slot; false (slot left empty)
// when it does not fit, since a path is never handed over cut.
bool SetBlockText(char (&slot)[KP_TEXT_SLOT], std::string_view text);

}  // namespace compiler
