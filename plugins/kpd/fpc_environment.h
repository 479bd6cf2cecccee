// The environment that fpc runs with. It gets nothing of the caller's, so
// that what a build makes does not depend on who runs it: fpc puts
// environment values into what it compiles ({$I %NAME%}), and the tools it
// starts (the assembler, the linker) read their own. Its variables are part
// of a compile's identity.
#pragma once

#include <string>
#include <vector>

namespace qxkpd {

// For the fpc program `fpc` (a path, or a name found in PATH):
//   PATH=<folder of fpc>:/usr/local/bin:/usr/bin:/bin (the folder of fpc
//        first, where fpc keeps the tools it starts, unless it is one of them)
//   LANG=C and LC_ALL=C, so the tools speak in one language and sort alike
//   TMPDIR=/tmp, where the tools put their temporary files
std::vector<std::string> FpcEnvironment(const std::string& fpc);

}  // namespace qxkpd
