// The parts of a directory search that do not depend on where the entries
// come from.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace platform {

// Splits a search pattern into the directory to list ("" for the current
// directory) and the pattern for the names in it.
void SplitSearchPattern(std::string_view pattern, std::string* dir, std::string* name_pattern);

// Puts "." and ".." first, then the other entries in ascending order of their
// names ignoring ASCII case, ties in byte order.
void OrderSearchResult(std::vector<DirEntry>* entries);

}  // namespace platform
