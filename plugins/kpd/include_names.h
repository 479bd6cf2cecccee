// Whether a Pascal text names a file that fpc reads with a folder before it:
// an include file ({$I inc/head.inc}, {$INCLUDE '/abs/x.inc'}), an object
// file ({$L}, {$LINK}) or a resource file ({$R}, {$RESOURCE}). Such a file
// may lie outside the folders whose files are stamped, and may be found in
// another place next time. Read as a plain text, without regard to conditional
// compilation, so it tells of every such directive that fpc could follow.
#pragma once

#include <string>
#include <string_view>

namespace qxkpd {

bool IncludesWithFolder(std::string_view text);

// The same for a file; also true when it cannot be read, or is too large to
// be read here (more than 64 MiB), so that the answer never errs on the side
// of reuse.
bool FileIncludesWithFolder(const std::string& path);

}  // namespace qxkpd
