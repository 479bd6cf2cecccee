// The compiled units of a request: the .ppu files fpc wrote into the output
// directory, and the names under which the build gets their copies.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/files.h"
#include "common/folder_names.h"
#include "kpd/pascal_header.h"

namespace qxkpd {

// .ppu name (as on disk) -> its version.
using UnitFiles = std::map<std::string, kpplugin::FileVersion>;

// The .ppu files of `dir` (the extension matched case-blind).
UnitFiles ListUnitFiles(const std::string& dir);
// The same from the names of a folder already read.
UnitFiles ListUnitFiles(const kpplugin::FolderNames& folder);

// The names in `after` that are not in `before` or whose version changed, in byte order.
std::vector<std::string> WrittenUnitFiles(const UnitFiles& before, const UnitFiles& after);

// The name of a unit's copy, without extension. fpc names the .ppu after the
// source file and insists that the unit's name is the file's name but for
// case, so the heading gives the spelling when it names the same unit;
// otherwise (no heading read, or another name) the .ppu's own name is kept.
std::string UnitOutputName(const std::string& ppu_name, const std::optional<PascalHeader>& heading);

}  // namespace qxkpd
