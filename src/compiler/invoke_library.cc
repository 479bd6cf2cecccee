#include "compiler/invoke_library.h"

#include <string>

#include "compiler/compiler_messages.h"

namespace compiler {

bool InvokeLibrary(CompileRun& run, tcCompiler& library, bool fits) {
  if (!fits) {
    ReportPathTooLong(run);
    return false;
  }
  std::string error;
  bool returned = false;
  {
    const MessageRunScope scope(run);
    returned = library.Invoke(&run.CompileParams, &run.CompileResult, nullptr, &error);
  }
  if (!returned) {
    ReportInternalCompilerError(run);
    return false;
  }
  return true;
}

}  // namespace compiler
