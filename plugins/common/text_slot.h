// Reading the text slots of the parameter block.
#pragma once

#include <cstddef>
#include <string>

namespace kpplugin {

// The text of a slot: up to the first NUL, never past the slot's end, so a
// slot the caller forgot to terminate cannot make us read beyond it.
inline std::string SlotText(const char* slot, std::size_t slot_size) {
  std::size_t n = 0;
  while (n < slot_size && slot[n] != '\0') ++n;
  return std::string(slot, n);
}

}  // namespace kpplugin
