// Any bytes as the Pascal library's state file of an output folder, or as
// the beginning of a .ppu: no crash; a state that is read writes back to the
// same text it reads from again.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "kpd/ppu_summary.h"
#include "kpd/reuse_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const std::optional<qxkpd::FolderState> state = qxkpd::ParseFolderState(text)) {
    const std::string written = qxkpd::FormatFolderState(*state);
    const std::optional<qxkpd::FolderState> again = qxkpd::ParseFolderState(written);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(*again == *state);
    FUZZ_CHECK(qxkpd::FormatFolderState(*again) == written);
  }
  if (const std::optional<qxkpd::PpuSummary> summary = qxkpd::ParsePpuSummary(text)) {
    FUZZ_CHECK(!summary->sources.empty());
    for (const std::string& source : summary->sources) FUZZ_CHECK(source.size() <= 255);
  }
  return 0;
}
