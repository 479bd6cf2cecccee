#include "compiler/invoke_library.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "compiler/compiler_messages.h"
#include "compiler/reason_lines.h"

namespace compiler {
namespace {

// While it lives, an interruption of `run` runs `action`.
class StopActionScope {
 public:
  StopActionScope(CompileRun& run, std::function<void()> action) : run_(run) {
    run_.SetStopAction(std::move(action));
  }
  ~StopActionScope() { run_.SetStopAction(nullptr); }
  StopActionScope(const StopActionScope&) = delete;
  StopActionScope& operator=(const StopActionScope&) = delete;

 private:
  CompileRun& run_;
};

}  // namespace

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
    // Set before the last look at the interruption: a signal after that look
    // stops the call through BREAKCOMPILER.
    const StopActionScope stop(run, [&library] { library.Break(); });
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
