// Where a Win32 cross toolchain lies: the Pascal library runs it from there,
// and marbuild --check looks for it in the same places. A toolchain cache
// holds one toolchain per version of the installed fpc:
//
//   CACHE/<version>/ppcross386
//   CACHE/<version>/units/i386-win32/rtl/system.ppu ...
#pragma once

#include <string>
#include <vector>

namespace platform {

// The variable that names the one cache to search.
inline constexpr char kWin32ToolchainVariable[] = "QXKPD_WIN32_TOOLCHAIN";
// The cache beside the Pascal library (where the installed package keeps it).
inline constexpr char kWin32ToolchainBeside[] = "toolchain";
// Within a version's folder: the cross compiler and the folder of its system unit.
inline constexpr char kWin32Compiler[] = "ppcross386";
inline constexpr char kWin32Rtl[] = "units/i386-win32/rtl";

// The caches to search, in order: `chosen` (the cache the variable names)
// alone when not empty; otherwise `beside` (the cache beside the library)
// and `built` (that of the build tree the library was built in), each left
// out when empty.
inline std::vector<std::string> Win32ToolchainCaches(const std::string& chosen,
                                                     const std::string& beside,
                                                     const std::string& built) {
  if (!chosen.empty()) return {chosen};
  std::vector<std::string> caches;
  if (!beside.empty()) caches.push_back(beside);
  if (!built.empty()) caches.push_back(built);
  return caches;
}

}  // namespace platform
