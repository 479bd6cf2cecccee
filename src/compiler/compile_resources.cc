/*
 * Walks the resource scripts of one directory and passes them one by one to the resource library.
 * The output folder and options are set once, and just the source text changes between calls; the
 * first failed call ends the walk.
 */
#include "compiler/compile_resources.h"

#include "compiler/compile_block.h"
#include "compiler/compiler_messages.h"
#include "compiler/invoke_library.h"

namespace compiler {

bool CompileResources(CompileRun& run, const std::string& SourceDir, const std::string& OutDir) {
  // One block for the whole directory: what a library leaves in it stays for
  // the next script.
  ClearCompileBlock(run);
  KpCompileParams& block = run.CompileParams;
  block.callback = &ShowCompilerMessages;
  const bool out_fits = SetRequestText(run, RequestText::kOutDir, OutDir);
  SetRequestText(run, RequestText::kOptions, "-" + run.TargetOS());

  const std::string& marker = run.SkipMarker();
  for (const platform::DirEntry& entry : run.fs.Search(SourceDir + "*.RC", platform::kAnyEntry)) {
    // find() with an empty marker matches at position 0 of every name, so without the first test
    // an empty marker would skip all scripts. The comparison is case-sensitive.
    if (!marker.empty() && entry.name.find(marker) != std::string::npos) continue;
    const std::string script = SourceDir + entry.name;
    // The output folder was tried once before the loop, but its result counts for each script.
    const bool fits = SetRequestText(run, RequestText::kSource, script) && out_fits;

    run.WriteLog(std::string(11, '-'));
    run.WriteLog("Compile: " + script);
    run.ShowStatus("Compile: " + script);

    if (!InvokeLibrary(run, *run.ResourceCompiler, fits, script)) return false;
  }
  return true;
}

}  // namespace compiler
