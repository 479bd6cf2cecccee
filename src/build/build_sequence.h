// The fixed, ordered steps that rebuild the system from its source tree.
#pragma once

#include <string>
#include <vector>

#include "build/build_run.h"

namespace build {

// The record after the log's start record in an incremental build.
inline constexpr char kIncrementalBuildRecord[] =
    "Incremental build: the compile output folders of the last build are kept";

// False, with a reason line for each and an error row, when one of the
// build's folders or a folder above it in the tree is a symbolic link: the
// build then touches nothing in the tree.
bool RefuseLinkedFolders(BuildRun& run);
// Empties the target folders of the compile outputs, but in an incremental
// run; OS/<target>/Lib, which only gets copies, is emptied in every run, so
// that it never keeps the unit file of a unit that is gone.
bool CheckDirectories(BuildRun& run);
bool CopyKPDLLFiles(BuildRun& run);
bool MakeLibraryResources(BuildRun& run);
bool MakeLibraries(BuildRun& run);
bool CompileCompilerFiles(BuildRun& run);
bool MakeIDEResources(BuildRun& run);
bool MakeIDE(BuildRun& run);
// CopyUnitLibs tells the file system of its copies and of those of
// CopyToBin, which follows it.
bool CopyUnitLibs(BuildRun& run);
bool CopyToBin(BuildRun& run);

// Runs ParseParameters, RefuseLinkedFolders and the nine steps. Until the IDE is compiled, a step
// that fails or a raised BuildFailed stops the build; the two copy steps
// after it stop only on their own failure. An interruption stops the build
// like a failed step, wherever it comes.
bool BuildAll(BuildRun& run, const std::vector<std::string>& args);

}  // namespace build
