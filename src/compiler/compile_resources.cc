#include "compiler/compile_resources.h"

#include "build/build_state.h"
#include "build/console_page.h"
#include "build/short_text.h"
#include "compiler/compile_block.h"
#include "compiler/compiler_binding.h"
#include "compiler/compiler_messages.h"

namespace compiler {

bool CompileResources(const std::string& SourceDir, const std::string& OutDir) {
  ClearCompileBlock();
  CompileParams.callback = &ShowCompilerMessages;
  const bool out_fits = SetBlockText(CompileParams.out_dir, OutDir);
  SetBlockText(CompileParams.options, "-" + build::Dirs.TargetOS);

  const std::string& marker = build::Dirs.SkipMarker;
  for (const platform::DirEntry& entry :
       build::Env.fs->Search(SourceDir + "*.RC", platform::kAnyEntry)) {
    if (!marker.empty() && entry.name.find(marker) != std::string::npos) continue;
    const std::string script = SourceDir + entry.name;
    const bool fits = SetBlockText(CompileParams.source, script) && out_fits;

    platform::Console& console = *build::Env.console;
    console.MoveCursor(1, build::kStatusRow);
    console.ClearToEndOfRow();
    build::BuildLog->WriteLine(std::string(11, '-'));
    build::BuildLog->WriteLine("Compile: " + script);
    console.Write(build::ShortText("Compile: " + script));
    console.EndLine();

    std::string error;
    if (!fits) {
      ReportPathTooLong();
      return false;
    }
    if (build::ResourceCompiler == nullptr ||
        !build::ResourceCompiler->Invoke(&CompileParams, &CompileResult, nullptr, &error)) {
      ReportInternalCompilerError();
      return false;
    }
  }
  return true;
}

}  // namespace compiler
