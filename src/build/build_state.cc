/*
 * Holds the run's shared globals; a reset clears the pointers without deleting what they point at,
 * so ownership stays elsewhere.
 */
#include "build/build_state.h"

namespace build {

Platform Env;
DirectoryTable Dirs;
bool BuildFailed = false;
tcLog* BuildLog = nullptr;
compiler::tcCompiler* PascalCompiler = nullptr;
compiler::tcCompiler* ResourceCompiler = nullptr;

void ResetBuildState() {
  Env = Platform{};
  Dirs = DirectoryTable{};
  BuildFailed = false;
  BuildLog = nullptr;
  PascalCompiler = nullptr;
  ResourceCompiler = nullptr;
}

}  // namespace build
