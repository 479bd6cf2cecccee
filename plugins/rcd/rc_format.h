// The compiled resource file (.KRF / .KRW), described in plugins/README.md.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rcd/rc_script.h"

namespace qxrcd {

enum ResourceTarget : uint16_t { kTargetOs2 = 1, kTargetWin32 = 2 };

struct ResourceFile {
  uint16_t target = kTargetOs2;
  std::vector<Resource> resources;
};

std::string WriteResourceFile(const ResourceFile& file);
// Nothing when `bytes` is not a well-formed resource file.
std::optional<ResourceFile> ReadResourceFile(const std::string& bytes);

}  // namespace qxrcd
