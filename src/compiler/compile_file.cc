/*
 * Turns one Pascal source with its folders into a filled parameter block, logs the request and
 * passes it to the Pascal library through InvokeLibrary. The block is cleared first, so nothing of
 * an earlier request remains in it.
 */
#include "compiler/compile_file.h"

#include "compiler/compile_block.h"
#include "compiler/compiler_messages.h"
#include "compiler/invoke_library.h"

namespace compiler {

std::string PascalOptions(const std::string& target_os, unsigned mode) {
  return " -M-" + target_os + "-O3-$I--T" + std::to_string(mode) + "-%S256-%H8192";
}

bool CompileFile(CompileRun& run, const std::string& Source, const std::string& OutDir,
                 const std::string& LibDir, const std::string& IncSrcDirs, uint8_t Mode) {
  run.ShowStatus("Compile: " + Source);

  ClearCompileBlock(run);
  KpCompileParams& block = run.CompileParams;
  block.request = KP_PASCAL_REQUEST;
  block.callback = &ShowCompilerMessages;
  bool fits = SetRequestText(run, RequestText::kSource, Source);
  // The call stands left of && so that it runs even after a text that did not fit: a library that
  // takes long texts needs each of them stored.
  fits = SetRequestText(run, RequestText::kOutDir, OutDir) && fits;
  fits = SetRequestText(run, RequestText::kLibDirs, LibDir) && fits;
  fits = SetRequestText(run, RequestText::kIncSrcDirs, IncSrcDirs) && fits;
  SetRequestText(run, RequestText::kOptions, PascalOptions(run.TargetOS(), Mode));

  run.WriteLog(std::string(40, '-'));
  run.WriteLog("InvokeKPC:" + Source);
  run.WriteLog("Out:      " + OutDir);
  run.WriteLog("Lib:      " + LibDir);
  run.WriteLog("IncSrcdir:" + IncSrcDirs);

  // A text that misses its slot does not end the request here; `fits` goes along, since a library
  // that takes long texts can still be called.
  return InvokeLibrary(run, *run.PascalCompiler, fits, Source);
}

}  // namespace compiler
