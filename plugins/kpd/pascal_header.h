// What a Pascal source is (program, library or unit) and the name it gives itself.
#pragma once

#include <string>
#include <string_view>

namespace qxkpd {

enum class ModuleKind { kProgram, kLibrary, kUnit };

struct PascalHeader {
  ModuleKind kind = ModuleKind::kProgram;
  std::string name;  // spelled as in the source; empty for a program without heading
};

// Reads the heading of `source`, skipping comments and compiler directives.
PascalHeader ReadPascalHeader(std::string_view source);

}  // namespace qxkpd
