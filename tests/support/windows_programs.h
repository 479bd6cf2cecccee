// The Win32 target for real: whether the cross toolchain of the build tree
// (make toolchain) and Wine are there, the kind of a Windows file by its PE
// header, and a Windows program run under Wine.
#pragma once

#include <string>

#include "support/pty_run.h"

namespace test_support {

// Why the Pascal library cannot compile for Win32 here, or empty: the cross
// toolchain for the installed fpc is neither in $QXKPD_WIN32_TOOLCHAIN nor in
// the build tree's cache (make toolchain makes it).
std::string Win32ToolchainMissing();

// Why Windows programs cannot be run here (no wine on PATH), or empty.
std::string WineMissing();

// What a file is by its PE header: "console program", "windowed program",
// "DLL" (each for i386, PE32), or "" when it is none of them.
std::string PeKind(const std::string& path);

// Runs the Windows program `program` under Wine in the folder `cwd`, with its
// own Wine prefix `prefix` (made at the first start, which takes seconds) and
// Wine's own messages off; the Wine server of the prefix is ended afterwards.
// The line ends (CR LF) of its output are given as LF.
PipedResult RunUnderWine(const std::string& program, const std::string& prefix,
                         const std::string& cwd);

}  // namespace test_support
