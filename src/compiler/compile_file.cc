#include "compiler/compile_file.h"

#include "build/build_state.h"
#include "build/console_page.h"
#include "compiler/compile_block.h"
#include "compiler/compiler_binding.h"
#include "compiler/compiler_messages.h"

namespace compiler {

std::string PascalOptions(const std::string& target_os, unsigned mode) {
  return " -M-" + target_os + "-O3-$I--T" + std::to_string(mode) + "-%S256-%H8192";
}

bool CompileFile(const std::string& Source, const std::string& OutDir, const std::string& LibDir,
                 const std::string& IncSrcDirs, uint8_t Mode) {
  build::ShowStatus(*build::Env.console, "Compile: " + Source);

  ClearCompileBlock();
  CompileParams.request = KP_PASCAL_REQUEST;
  CompileParams.callback = &ShowCompilerMessages;
  bool fits = SetBlockText(CompileParams.source, Source);
  fits = SetBlockText(CompileParams.out_dir, OutDir) && fits;
  fits = SetBlockText(CompileParams.lib_dirs, LibDir) && fits;
  fits = SetBlockText(CompileParams.inc_src_dirs, IncSrcDirs) && fits;
  SetBlockText(CompileParams.options, PascalOptions(build::Dirs.TargetOS, Mode));

  build::BuildLog->WriteLine(std::string(40, '-'));
  build::BuildLog->WriteLine("InvokeKPC:" + Source);
  build::BuildLog->WriteLine("Out:      " + OutDir);
  build::BuildLog->WriteLine("Lib:      " + LibDir);
  build::BuildLog->WriteLine("IncSrcdir:" + IncSrcDirs);

  if (!fits) {
    ReportPathTooLong();
    return false;
  }
  std::string error;
  if (build::PascalCompiler == nullptr ||
      !build::PascalCompiler->Invoke(&CompileParams, &CompileResult, nullptr, &error)) {
    ReportInternalCompilerError();
    return false;
  }
  return true;
}

}  // namespace compiler
