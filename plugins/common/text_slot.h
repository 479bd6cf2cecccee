// Reading the text slots of the parameter block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "compiler/kp_plugin.h"

namespace kpplugin {

// The text of a slot: up to the first NUL, never past the slot's end, so a
// slot the caller forgot to terminate cannot make us read beyond it.
inline std::string SlotText(const char* slot, std::size_t slot_size) {
  std::size_t n = 0;
  while (n < slot_size && slot[n] != '\0') ++n;
  return std::string(slot, n);
}

// The five texts of a request, from whichever form of the block it came in.
struct RequestTexts {
  std::string source;
  std::string lib_dirs;
  std::string out_dir;
  std::string options;
  std::string inc_src_dirs;
};

inline std::string LongText(const KpLongText& text) {
  if (text.address == 0) return std::string();
  return std::string(reinterpret_cast<const char*>(static_cast<std::uintptr_t>(text.address)),
                     static_cast<std::size_t>(text.length));
}

// A block marked as the long form is read whole; any other as designed.
inline RequestTexts ReadRequestTexts(const void* params) {
  const auto* block = static_cast<const KpCompileParams*>(params);
  uint32_t mark = 0;
  std::memcpy(&mark, block->reserved_20, sizeof mark);
  RequestTexts texts;
  if (mark == KP_LONG_FORM_MARK) {
    const auto* whole = static_cast<const KpCompileParamsLong*>(params);
    texts.source = LongText(whole->source);
    texts.lib_dirs = LongText(whole->lib_dirs);
    texts.out_dir = LongText(whole->out_dir);
    texts.options = LongText(whole->options);
    texts.inc_src_dirs = LongText(whole->inc_src_dirs);
    return texts;
  }
  texts.source = SlotText(block->source, KP_TEXT_SLOT);
  texts.lib_dirs = SlotText(block->lib_dirs, KP_TEXT_SLOT);
  texts.out_dir = SlotText(block->out_dir, KP_TEXT_SLOT);
  texts.options = SlotText(block->options, KP_TEXT_SLOT);
  texts.inc_src_dirs = SlotText(block->inc_src_dirs, KP_TEXT_SLOT);
  return texts;
}

}  // namespace kpplugin
