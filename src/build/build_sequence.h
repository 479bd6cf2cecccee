// The fixed, ordered steps that rebuild the system from its source tree.
#pragma once

#include <string>
#include <vector>

#include "build/build_run.h"

namespace build {

bool CheckDirectories(BuildRun& run);
bool CopyKPDLLFiles(BuildRun& run);
bool MakeLibraryResources(BuildRun& run);
bool MakeLibraries(BuildRun& run);
bool CompileCompilerFiles(BuildRun& run);
bool MakeIDEResources(BuildRun& run);
bool MakeIDE(BuildRun& run);
bool CopyUnitLibs(BuildRun& run);
bool CopyToBin(BuildRun& run);

// Runs ParseParameters and the nine steps. Until the IDE is compiled, a step
// that fails or a raised BuildFailed stops the build; the two copy steps
// after it stop only on their own failure. An interruption stops the build
// like a failed step, wherever it comes.
bool BuildAll(BuildRun& run, const std::vector<std::string>& args);

}  // namespace build
