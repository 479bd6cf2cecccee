// How the installer composes paths: the left part, exactly one "/", the name,
// whatever the left part ends with. So an empty directory stands for the root
// ("" and "ORVEL.INI" give "/ORVEL.INI") and a trailing "/" gives two in a row,
// which the file system reads as one.
#pragma once

#include <string>
#include <string_view>

namespace installer {

inline std::string JoinInstallerPath(std::string_view dir, std::string_view name) {
  std::string joined(dir);
  joined += '/';
  joined += name;
  return joined;
}

}  // namespace installer
