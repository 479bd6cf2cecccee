// What a .ppu file of Free Pascal says about itself: the checksums that fpc
// compares to decide whether the units that use it must be compiled again,
// and the source files it was compiled from. Read only for the format of
// Free Pascal 3.2 (PPU207); any other file gives nothing, and nothing is
// then reused on its word.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/files.h"

namespace qxkpd {

struct PpuSummary {
  uint32_t checksum = 0;
  uint32_t interface_checksum = 0;
  uint32_t indirect_checksum = 0;
  std::vector<std::string> sources;  // as fpc recorded them: the unit's source, its include files
};

// `data` is the beginning of the file; nothing when it is not a .ppu of the
// known format or too short to hold its list of sources.
std::optional<PpuSummary> ParsePpuSummary(std::string_view data);

// Reads as much of the file as the summary needs.
std::optional<PpuSummary> ReadPpuSummary(const std::string& path);

// The same, kept while the library is loaded: a file whose version (time,
// size and inode) is the one read before is not read again. `version` is
// the file's version when the caller has just learnt it.
std::optional<PpuSummary> ReadPpuSummaryOnce(const std::string& path,
                                             const kpplugin::FileVersion* version = nullptr);

}  // namespace qxkpd
