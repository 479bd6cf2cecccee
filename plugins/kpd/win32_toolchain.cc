/*
 * Turns a version into the paths of a compiler and its runtime units, or into a sentence saying
 * what to run. FindWin32Toolchain collects the inputs of the running process and hands them to
 * SearchWin32Toolchain, which takes them all as arguments and so also works on arbitrary folders.
 * The search goes through the list from Win32ToolchainCaches in order, and Win32ToolchainIn
 * decides whether a cache counts. Nothing is remembered between calls.
 */
#include "kpd/win32_toolchain.h"

#include <dlfcn.h>

#include <cstdlib>

#include "common/files.h"
#include "common/text_util.h"
#include "platform/win32_toolchain_layout.h"

#ifndef QXKPD_BUILT_TOOLCHAIN_CACHE
#define QXKPD_BUILT_TOOLCHAIN_CACHE ""
#endif

namespace qxkpd {
namespace {

// The folder of the file this code was loaded from (QXKPD10.DLL), its links
// resolved.
std::string LibraryDir() {
  // The address of this very function makes dladdr name the library that contains it, not the
  // program that loaded it. Unlike many C calls, dladdr returns 0 on failure.
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&LibraryDir), &info) == 0 || info.dli_fname == nullptr) {
    return "";
  }
  const std::string file = info.dli_fname;
  // When the links cannot be resolved, the path is only made absolute.
  return kpplugin::DirName(kpplugin::RealPath(file).value_or(kpplugin::AbsolutePath(file)));
}

}  // namespace

std::vector<std::string> Win32ToolchainCaches(const char* variable, const std::string& library_dir,
                                              const std::string& built_cache) {
  // Null and "" both count as unset. An empty library_dir is passed on as empty, not joined, so no
  // cache is made up from the bare folder name.
  return platform::Win32ToolchainCaches(
      variable != nullptr && *variable != '\0' ? kpplugin::AbsolutePath(variable) : "",
      library_dir.empty() ? "" : kpplugin::JoinPath(library_dir, platform::kWin32ToolchainBeside),
      built_cache);
}

std::optional<Win32Toolchain> Win32ToolchainIn(const std::string& cache,
                                               const std::string& version) {
  const std::string dir = kpplugin::JoinPath(cache, version);
  Win32Toolchain toolchain{kpplugin::JoinPath(dir, platform::kWin32Compiler),
                           kpplugin::JoinPath(dir, platform::kWin32Rtl)};
  // Only the presence of both files is checked, not that the compiler runs.
  if (!kpplugin::IsRegularFile(toolchain.compiler) ||
      !kpplugin::IsRegularFile(kpplugin::JoinPath(toolchain.rtl, "system.ppu"))) {
    return std::nullopt;
  }
  return toolchain;
}

Win32ToolchainSearch SearchWin32Toolchain(const std::string& version, const char* variable,
                                          const std::string& library_dir,
                                          const std::string& built_cache) {
  const std::vector<std::string> caches = Win32ToolchainCaches(variable, library_dir, built_cache);
  Win32ToolchainSearch search;
  for (const std::string& cache : caches) {
    search.found = Win32ToolchainIn(cache, version);
    // An incomplete toolchain in an earlier cache does not end the search; the next cache is
    // tried. On success the problem stays empty.
    if (search.found) return search;
  }
  const std::string what = "the Win32 cross compiler for Free Pascal " + version;
  if (variable != nullptr && *variable != '\0') {
    // This condition must match the one in Win32ToolchainCaches: front() needs a list that is not
    // empty, which only a set variable ensures here.
    search.problem = what + " is not in " + kpplugin::JoinPath(caches.front(), version) +
                     ": run scripts/win32_toolchain.sh " + caches.front();
  } else if (const std::string script = kpplugin::JoinPath(library_dir, "win32_toolchain.sh");
             !library_dir.empty() && kpplugin::IsRegularFile(script)) {
    // An installation, which carries the script that makes the toolchain.
    search.problem = what + " is not built: run " + script + " FOLDER and set " +
                     platform::kWin32ToolchainVariable + "=FOLDER";
  } else {
    // Also reached when the library's folder is unknown.
    search.problem = what + " is not built: run make toolchain";
  }
  return search;
}

Win32ToolchainSearch FindWin32Toolchain(const std::string& version) {
  return SearchWin32Toolchain(version, std::getenv(platform::kWin32ToolchainVariable), LibraryDir(),
                              QXKPD_BUILT_TOOLCHAIN_CACHE);
}

}  // namespace qxkpd
