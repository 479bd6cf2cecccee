// The options file of a request: fpc options of its own for one source,
// kept beside it as <source name>.fpcopt (MakeDB.fpcopt for MakeDB.pas).
// The format and the refused options are described in plugins/README.md.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qxkpd {

inline constexpr std::string_view kGroupOptionsExtension = ".fpcopt";

struct GroupOptionsError {
  int line = 0;
  int column = 0;
  std::string text;  // "MakeDB.fpcopt:3: option -FU/x is not allowed here (...)"
};

// Parses `text`, the contents of the options file `file_name` (a base name,
// used in the error text). On failure returns false and fills `error`.
bool ParseGroupOptions(std::string_view text, const std::string& file_name,
                       std::vector<std::string>* options, GroupOptionsError* error);

}  // namespace qxkpd
