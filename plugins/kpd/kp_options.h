// The option string of a Pascal compile request and the fpc switches it stands for.
// The meaning of each letter is described in plugins/README.md.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qxkpd {

struct KpOptions {
  std::string target = "OS2";  // "OS2" or "WIN32"
  int app_type = 2;            // -T: 1 windowed program, 2 text-mode program, library or unit
  bool make = false;           // -M
  bool build_all = false;      // -B
  int optimize = -1;           // -O<n>; -1 when not given
  std::vector<std::string> fpc_switches;  // what the letters map to, in order
  std::string unit_ext = ".KPU";
};

// Parses `text`; on failure returns false and names the bad switch in `error`.
bool ParseKpOptions(std::string_view text, KpOptions* options, std::string* error);

}  // namespace qxkpd
