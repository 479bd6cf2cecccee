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

// The folder that `dir` stands for when names are joined to it: the root
// when it is empty.
inline std::string InstallerDir(std::string_view dir) {
  return dir.empty() ? std::string("/") : std::string(dir);
}

}  // namespace installer
