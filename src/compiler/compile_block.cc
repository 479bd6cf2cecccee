#include "compiler/compile_block.h"

#include <cstring>

namespace compiler {

namespace {

char (&SlotOf(KpCompileParams& block, RequestText which))[KP_TEXT_SLOT] {
  switch (which) {
    case RequestText::kSource:
      return block.source;
    case RequestText::kLibDirs:
      return block.lib_dirs;
    case RequestText::kOutDir:
      return block.out_dir;
    case RequestText::kOptions:
      return block.options;
    case RequestText::kIncSrcDirs:
      break;
  }
  return block.inc_src_dirs;
}

KpLongText& LongTextOf(KpCompileParamsLong& block, RequestText which) {
  switch (which) {
    case RequestText::kSource:
      return block.source;
    case RequestText::kLibDirs:
      return block.lib_dirs;
    case RequestText::kOutDir:
      return block.out_dir;
    case RequestText::kOptions:
      return block.options;
    case RequestText::kIncSrcDirs:
      break;
  }
  return block.inc_src_dirs;
}

}  // namespace

void ClearCompileBlock(CompileRun& run) {
  std::memset(&run.CompileParamsLong, 0, sizeof run.CompileParamsLong);
  std::memset(&run.CompileResult, 0, sizeof run.CompileResult);
  run.CompileParamsLong.size = KP_LONG_PARAMS_SIZE;
  for (std::string& text : run.LongTexts) text.clear();
  for (const RequestText which : {RequestText::kSource, RequestText::kLibDirs, RequestText::kOutDir,
                                  RequestText::kOptions, RequestText::kIncSrcDirs}) {
    SetRequestText(run, which, "");
  }
}

bool SetRequestText(CompileRun& run, RequestText which, std::string_view text) {
  std::string& whole = run.LongTexts[static_cast<std::size_t>(which)];
  whole.assign(text);
  KpLongText& long_text = LongTextOf(run.CompileParamsLong, which);
  long_text.address = reinterpret_cast<std::uintptr_t>(whole.c_str());
  long_text.length = whole.size();
  return SetBlockText(SlotOf(run.CompileParams, which), text);
}

bool SetBlockText(char (&slot)[KP_TEXT_SLOT], std::string_view text) {
  std::memset(slot, 0, sizeof slot);
  if (text.size() >= sizeof slot) return false;
  std::memcpy(slot, text.data(), text.size());
  return true;
}

}  // namespace compiler
