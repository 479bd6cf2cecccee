// The request to compile one Pascal source.
#pragma once

#include <cstdint>
#include <string>

#include "compiler/compile_run.h"

namespace compiler {

// The option string for a target and mode, e.g. " -M-OS2-O3-$I--T2-%S256-%H8192".
std::string PascalOptions(const std::string& target_os, unsigned mode);

// Compiles `Source` (a path without extension) through the run's
// PascalCompiler. True when the library was called and returned;
// compiler-reported errors raise BuildFailed instead. False after an internal
// compiler error, when a text does not fit into its slot of the block, or
// when the run is interrupted.
bool CompileFile(CompileRun& run, const std::string& Source, const std::string& OutDir,
                 const std::string& LibDir, const std::string& IncSrcDirs, uint8_t Mode);

}  // namespace compiler
