#include "compiler/invoke_library.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "compiler/compiler_messages.h"
#include "compiler/reason_lines.h"

namespace compiler {

bool InvokeLibrary(CompileRun& run, tcCompiler& library, bool fits, const std::string& source) {
  // A library that takes the long form gets every text whole.
  void* const params = library.AcceptsLongTexts() ? static_cast<void*>(&run.CompileParamsLong)
                                                  : static_cast<void*>(&run.CompileParams);
  if (library.AcceptsLongTexts()) {
    const uint32_t mark = KP_LONG_FORM_MARK;
    std::memcpy(run.CompileParams.reserved_20, &mark, sizeof mark);
  }
  if (!fits && !library.AcceptsLongTexts()) {
    ReportPathTooLong(run);
    run.ReportFailure(
        CompileFailureLine(source, "path too long for the compiler (more than 255 characters)"));
    return false;
  }
  std::string error;
  bool returned = false;
  {
    // Marked as running before the last look at the interruption: a signal
    // after that look finds the call and stops it through BREAKCOMPILER.
    const RunningCall running(library);
    if (run.Interrupted()) return false;
    const MessageRunScope scope(run);
    returned = library.Invoke(params, &run.CompileResult, nullptr, &error);
  }
  if (!returned) {
    ReportInternalCompilerError(run);
    // A library that did not load says why in the loader's words.
    run.ReportFailure(CompileFailureLine(
        source, library.Loaded() ? "internal compiler error: " + error
                                 : "cannot load the compiler library: " + library.ErrorText()));
    return false;
  }
  return !run.Interrupted();
}

}  // namespace compiler
