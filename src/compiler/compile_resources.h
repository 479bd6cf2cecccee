// Compiles the resource scripts of one directory.
#pragma once

#include <string>

#include "compiler/compile_run.h"

namespace compiler {

// Hands every "*.RC" script of `SourceDir` (ending in "/") whose name does not
// contain the run's skip marker to its ResourceCompiler. True unless a
// library call raised an error or the run was interrupted, which ends the
// directory at once.
bool CompileResources(CompileRun& run, const std::string& SourceDir, const std::string& OutDir);

}  // namespace compiler
