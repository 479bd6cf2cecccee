// The fixed, ordered steps that rebuild the system from its source tree.
#pragma once

#include <string>
#include <vector>

namespace build {

bool CheckDirectories();
bool CopyKPDLLFiles();
bool MakeLibraryResources();
bool MakeLibraries();
bool CompileCompilerFiles();
bool MakeIDEResources();
bool MakeIDE();
bool CopyUnitLibs();
bool CopyToBin();

// Runs ParseParameters and the nine steps. Until the IDE is compiled, a step
// that fails or a raised BuildFailed stops the build; the two copy steps
// after it stop only on their own failure.
bool BuildAll(const std::vector<std::string>& args);

}  // namespace build
