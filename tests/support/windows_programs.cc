/*
 * Probes the machine for what Win32 tests need and inspects or runs the programs built for it. The
 * two checks for missing tools answer with a reason, where an empty string means ready, so a test
 * can use the text as its skip message. The header check works on the file's bytes alone and needs
 * neither tool, while running a program relies on wine being on PATH.
 */
#include "support/windows_programs.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <sstream>
#include <vector>

#include "support/files.h"
#include "support/test_paths.h"

namespace test_support {
namespace {

bool OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path != nullptr ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    // An empty PATH entry means the current directory, so "a::b" also looks in "./".
    const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return true;
  }
  return false;
}

uint32_t Little(const std::string& bytes, std::size_t at, int size) {
  uint32_t value = 0;
  // Starts at the highest byte: 4c 01 gives 0x01 first, then 0x01 << 8 | 0x4c = 0x14c. The caller
  // checks the bounds.
  for (int i = size - 1; i >= 0; --i)
    value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

std::string WithoutCarriageReturns(std::string text) {
  std::string out;
  for (char c : text) {
    if (c != '\r') out += c;
  }
  return out;
}

}  // namespace

std::string Win32ToolchainMissing() {
  if (!OnPath("fpc")) return "fpc is not installed";
  const PipedResult version = RunPiped({"fpc", "-iV"}, "", {}, "");
  // The version becomes a folder name below, so its line end has to go.
  std::string ver = version.out;
  while (!ver.empty() && (ver.back() == '\n' || ver.back() == '\r')) ver.pop_back();
  if (version.exit_code != 0 || ver.empty()) return "fpc -iV did not name its version";
  const char* chosen = std::getenv("QXKPD_WIN32_TOOLCHAIN");
  // A variable that is set but empty counts as unset.
  const std::string cache =
      chosen != nullptr && *chosen != '\0' ? std::string(chosen) : std::string(kToolchainCache);
  const std::string dir = cache + "/" + ver;
  if (!FileExists(dir + "/ppcross386") || !FileExists(dir + "/units/i386-win32/rtl/system.ppu")) {
    return "the Win32 cross toolchain is not built in " + dir +
           " (make toolchain makes it; it needs Debian's fpc-source)";
  }
  return "";
}

std::string WineMissing() {
  if (!OnPath("wine")) {
    return "wine is not installed (Debian: dpkg --add-architecture i386, apt-get update, "
           "apt-get install wine wine32:i386)";
  }
  return "";
}

std::string PeKind(const std::string& path) {
  if (!FileExists(path)) return "";
  const std::string bytes = ReadFile(path);
  if (bytes.size() < 0x40 || bytes.compare(0, 2, "MZ") != 0) return "";
  // The offset comes from the file, so the size test must precede compare, which throws when it
  // starts past the end. 24 is signature plus file header; 70 is offset 68 plus the two bytes of
  // the subsystem.
  const std::size_t pe = Little(bytes, 0x3c, 4);
  // The PE signature, the file header (20 bytes) and the optional header up
  // to its subsystem field (offset 68).
  if (bytes.size() < pe + 24 + 70 || bytes.compare(pe, 4, std::string("PE\0\0", 4)) != 0) return "";
  const uint32_t machine = Little(bytes, pe + 4, 2);
  const uint32_t characteristics = Little(bytes, pe + 22, 2);
  const uint32_t magic = Little(bytes, pe + 24, 2);
  const uint32_t subsystem = Little(bytes, pe + 24 + 68, 2);
  if (machine != 0x14c || magic != 0x10b || (characteristics & 0x0002) == 0) return "";
  // Tested before the subsystem, because a DLL carries a subsystem value too.
  if ((characteristics & 0x2000) != 0) return "DLL";
  if (subsystem == 3) return "console program";
  if (subsystem == 2) return "windowed program";
  return "";
}

PipedResult RunUnderWine(const std::string& program, const std::string& prefix,
                         const std::string& cwd) {
  const std::map<std::string, std::string> env = {{"WINEPREFIX", prefix}, {"WINEDEBUG", "-all"}};
  PipedOptions options;
  options.timeout_seconds = 120;
  PipedResult result = RunPiped({"wine", program}, "", env, cwd, options);
  // The server of the prefix would wait a few seconds for another program.
  RunPiped({"wineserver", "-k"}, "", env, cwd);
  // Only standard output is converted; every CR goes, not just those before LF.
  result.out = WithoutCarriageReturns(result.out);
  return result;
}

}  // namespace test_support
