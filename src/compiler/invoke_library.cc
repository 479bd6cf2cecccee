#include "compiler/invoke_library.h"

#include <string>

#include "compiler/compiler_messages.h"
#include "compiler/reason_lines.h"

namespace compiler {

bool InvokeLibrary(CompileRun& run, tcCompiler& library, bool fits, const std::string& source) {
  if (!fits) {
    ReportPathTooLong(run);
    run.ReportFailure(
        CompileFailureLine(source, "path too long for the compiler (more than 255 characters)"));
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
    // A library that did not load says why in the loader's words.
    run.ReportFailure(CompileFailureLine(
        source, library.Loaded() ? "internal compiler error: " + error
                                 : "cannot load the compiler library: " + library.ErrorText()));
    return false;
  }
  return true;
}

}  // namespace compiler
