// Where the Pascal library finds the cross toolchain that compiles -Win32
// requests for i386-win32: the compiler ppcross386 and its runtime units,
// made by scripts/win32_toolchain.sh (make toolchain) from the Free Pascal
// sources of the machine, laid out as platform/win32_toolchain_layout.h says.
// The caches searched, in order: $QXKPD_WIN32_TOOLCHAIN alone when it is set
// and not empty; otherwise the folder "toolchain" beside the library (where
// the installed package keeps it), then the cache of the build tree the
// library was built in (out/toolchain), so a program folder laid out from the
// build finds it on the machine that built it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qxkpd {

struct Win32Toolchain {
  std::string compiler;  // the cross compiler binary
  std::string rtl;       // the folder of its system.ppu
};

// The caches to search: `variable` (the value of $QXKPD_WIN32_TOOLCHAIN, or
// null) alone when not empty, else `library_dir`/toolchain and `built_cache`
// (each left out when empty).
std::vector<std::string> Win32ToolchainCaches(const char* variable, const std::string& library_dir,
                                              const std::string& built_cache);

// The toolchain for fpc `version` in `cache`, when it is complete there.
std::optional<Win32Toolchain> Win32ToolchainIn(const std::string& cache,
                                               const std::string& version);

struct Win32ToolchainSearch {
  std::optional<Win32Toolchain> found;
  std::string problem;  // when not found: what is missing and how to make it
};

// Searches the caches of Win32ToolchainCaches for the toolchain of fpc
// `version`. Where it is not found, the problem says how to make it: with the
// script named by the variable's cache, with the win32_toolchain.sh of an
// installation beside the library, or with make toolchain.
Win32ToolchainSearch SearchWin32Toolchain(const std::string& version, const char* variable,
                                          const std::string& library_dir,
                                          const std::string& built_cache);

// The search for this library: $QXKPD_WIN32_TOOLCHAIN, the library's own
// folder, the build tree it was built in.
Win32ToolchainSearch FindWin32Toolchain(const std::string& version);

}  // namespace qxkpd
