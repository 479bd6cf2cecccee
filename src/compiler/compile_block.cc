/*
 * Fills the two forms of a compile request together: fixed slots for libraries that know the
 * designed block, and addresses with lengths for those that take long texts. ClearCompileBlock
 * starts a request, then SetRequestText stores one text in both forms through kTextPlaces.
 */
#include "compiler/compile_block.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace compiler {

namespace {

// Where each text of a request lies in both forms of the block, in the order
// of RequestText.
struct TextPlace {
  char (KpCompileParams::*slot)[KP_TEXT_SLOT];
  KpLongText KpCompileParamsLong::*whole;
};
constexpr TextPlace kTextPlaces[] = {
    {&KpCompileParams::source, &KpCompileParamsLong::source},
    {&KpCompileParams::lib_dirs, &KpCompileParamsLong::lib_dirs},
    {&KpCompileParams::out_dir, &KpCompileParamsLong::out_dir},
    {&KpCompileParams::options, &KpCompileParamsLong::options},
    {&KpCompileParams::inc_src_dirs, &KpCompileParamsLong::inc_src_dirs},
};

}  // namespace

void ClearCompileBlock(CompileRun& run) {
  // CompileParams is the first part of this structure, so the designed block is cleared with it.
  std::memset(&run.CompileParamsLong, 0, sizeof run.CompileParamsLong);
  std::memset(&run.CompileResult, 0, sizeof run.CompileResult);
  // The clearing wiped the size too, so it is set again for each request.
  run.CompileParamsLong.size = KP_LONG_PARAMS_SIZE;
  for (std::string& text : run.LongTexts) text.clear();
  for (const RequestText which : {RequestText::kSource, RequestText::kLibDirs, RequestText::kOutDir,
                                  RequestText::kOptions, RequestText::kIncSrcDirs}) {
    // Even an unset text gets the address of an empty string instead of zero.
    SetRequestText(run, which, "");
  }
}

bool SetRequestText(CompileRun& run, RequestText which, std::string_view text) {
  std::string& whole = run.LongTexts[static_cast<std::size_t>(which)];
  // The run keeps the copy, so the address stored below outlives the caller's `text`; it holds
  // until this text is set again.
  whole.assign(text);
  const TextPlace& place = kTextPlaces[static_cast<std::size_t>(which)];
  KpLongText& long_text = run.CompileParamsLong.*place.whole;
  long_text.address = reinterpret_cast<std::uintptr_t>(whole.c_str());
  long_text.length = whole.size();
  return SetBlockText(run.CompileParams.*place.slot, text);
}

bool SetBlockText(char (&slot)[KP_TEXT_SLOT], std::string_view text) {
  std::memset(slot, 0, sizeof slot);
  // Equality is refused too, because the NUL needs a byte: 255 characters fit in a slot of 256,
  // 256 do not.
  if (text.size() >= sizeof slot) return false;
  std::memcpy(slot, text.data(), text.size());
  return true;
}

}  // namespace compiler
