// The last part of every compile request: hand the filled block to the
// library, or report why it was not handed over or did not come back.
#pragma once

#include <string>

#include "compiler/compile_run.h"
#include "compiler/compiler_binding.h"

namespace compiler {

// With `fits` false and a library that takes only the designed block, reports
// that a text did not fit its slot and does not call. Otherwise calls the library's main entry with
// the run's block, with the message callback reporting to `run`. False after either report of an
// internal compiler error, which also gives the run a failure line naming
// `source`, and when the run is interrupted (before the call, which is then
// not made, or during it); true when the library returned.
bool InvokeLibrary(CompileRun& run, tcCompiler& library, bool fits, const std::string& source);

}  // namespace compiler
