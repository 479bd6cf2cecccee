#include "compiler/compile_block.h"

#include <cstring>

namespace compiler {

KpCompileParams CompileParams;
KpCompileResult CompileResult;

void ClearCompileBlock() {
  std::memset(&CompileParams, 0, sizeof CompileParams);
  std::memset(&CompileResult, 0, sizeof CompileResult);
}

bool SetBlockText(char (&slot)[KP_TEXT_SLOT], std::string_view text) {
  std::memset(slot, 0, sizeof slot);
  if (text.size() >= sizeof slot) return false;
  std::memcpy(slot, text.data(), text.size());
  return true;
}

}  // namespace compiler
