// The state that one run of the build driver shares between its operations.
#pragma once

#include "build/directory_table.h"
#include "build/log.h"
#include "platform/console.h"
#include "platform/file_system.h"

namespace compiler {
class tcCompiler;
}

namespace build {

// The services of the platform the run works on.
struct Platform {
  platform::FileSystem* fs = nullptr;
  platform::Console* console = nullptr;
};

extern Platform Env;
extern DirectoryTable Dirs;

// The run's error flag: raised by compiler errors and failed steps, never lowered.
extern bool BuildFailed;

extern tcLog* BuildLog;
extern compiler::tcCompiler* PascalCompiler;
extern compiler::tcCompiler* ResourceCompiler;

// Resets everything above to the state before a run.
void ResetBuildState();

}  // namespace build
