// What a Pascal source is (program, library or unit) and the name it gives itself.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qxkpd {

enum class ModuleKind { kProgram, kLibrary, kUnit };

struct PascalHeader {
  ModuleKind kind = ModuleKind::kProgram;
  std::string name;  // spelled as in the source; empty for a program without heading
};

// An include file named by a {$I name} or {$INCLUDE name} directive.
struct IncludedFile {
  std::string path;
  std::string text;
};

// Finds the include file `name` that a directive in the file `from` names;
// nothing when there is none.
using IncludeLookup =
    std::function<std::optional<IncludedFile>(const std::string& from, std::string_view name)>;

// Reads the heading of `source`, skipping blanks, comments of the three forms
// and compiler directives; include directives before the heading are followed
// through `lookup` (when given), so that a heading kept in an include file is
// found. `path` is the name of `source` handed to `lookup`.
PascalHeader ReadPascalHeader(std::string_view source, const std::string& path = std::string(),
                              const IncludeLookup& lookup = IncludeLookup());

// Reads the heading of the file `path`; include files are looked up as fpc
// does: beside the file that names them, then in `include_dirs`, each name
// as written and then with ".inc", ".pp" and ".pas" added when it has no
// extension, matched case-blind. Nothing when `path` cannot be read. The
// files are read a piece at a time, so the memory taken does not grow with
// their size.
std::optional<PascalHeader> ReadPascalHeaderOfFile(const std::string& path,
                                                   const std::vector<std::string>& include_dirs);

}  // namespace qxkpd
