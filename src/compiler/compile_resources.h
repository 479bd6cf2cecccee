// Compiles the resource scripts of one directory.
#pragma once

#include <string>

namespace compiler {

// Hands every "*.RC" script of `SourceDir` (ending in "/") whose name does not
// contain the skip marker to ResourceCompiler. True unless a library call
// raised an error, which ends the directory at once.
bool CompileResources(const std::string& SourceDir, const std::string& OutDir);

}  // namespace compiler
