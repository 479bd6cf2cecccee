#include "compiler/compile_block.h"

#include <cstring>

namespace compiler {

void ClearCompileBlock(CompileRun& run) {
  std::memset(&run.CompileParams, 0, sizeof run.CompileParams);
  std::memset(&run.CompileResult, 0, sizeof run.CompileResult);
}

bool SetBlockText(char (&slot)[KP_TEXT_SLOT], std::string_view text) {
  std::memset(slot, 0, sizeof slot);
  if (text.size() >= sizeof slot) return false;
  std::memcpy(slot, text.data(), text.size());
  return true;
}

}  // namespace compiler
