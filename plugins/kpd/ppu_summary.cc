#include "kpd/ppu_summary.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>

#include "common/files.h"

namespace qxkpd {
namespace {

// PPU207: the header is 40 bytes ("PPU207", compiler, cpu and target
// version words, flags, size, checksum, interface checksum, sizes of the
// definition and symbol lists, indirect checksum), then entries, each a
// 32-bit size, an id byte and a number byte before its data.
constexpr std::string_view kMagic = "PPU207";
constexpr std::size_t kHeaderSize = 40;
constexpr std::size_t kEntryHeaderSize = 6;
constexpr uint8_t kMainEntry = 1;
constexpr uint8_t kSourceFilesEntry = 2;  // after the module's name and options
constexpr std::size_t kMaxEntries = 16;   // before the sources
constexpr std::size_t kMaxEntrySize = 1 << 24;
constexpr std::size_t kFirstRead = 4096;

struct KnownSummary {
  kpplugin::FileVersion version;
  std::optional<PpuSummary> summary;
};

std::mutex known_mutex;
std::map<std::string, KnownSummary> known_summaries;  // by path

uint32_t Word32(std::string_view data, std::size_t at) {
  return static_cast<uint32_t>(static_cast<unsigned char>(data[at])) |
         static_cast<uint32_t>(static_cast<unsigned char>(data[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(data[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(data[at + 3])) << 24;
}

// The size the summary of `data` needs, when `data` does not hold it yet.
std::optional<std::size_t> NeededSize(std::string_view data) {
  if (data.size() < kHeaderSize) return kHeaderSize;
  std::size_t at = kHeaderSize;
  for (std::size_t entry = 0; entry < kMaxEntries; ++entry) {
    if (data.size() < at + kEntryHeaderSize) return at + kEntryHeaderSize;
    const std::size_t size = Word32(data, at);
    const uint8_t id = static_cast<uint8_t>(data[at + 4]);
    const uint8_t nr = static_cast<uint8_t>(data[at + 5]);
    if (id != kMainEntry || size > kMaxEntrySize) return std::nullopt;
    at += kEntryHeaderSize + size;
    if (nr == kSourceFilesEntry) break;
  }
  return data.size() < at ? std::optional<std::size_t>(at) : std::nullopt;
}

}  // namespace

std::optional<PpuSummary> ParsePpuSummary(std::string_view data) {
  if (data.size() < kHeaderSize || data.substr(0, kMagic.size()) != kMagic) return std::nullopt;
  PpuSummary summary;
  summary.checksum = Word32(data, 20);
  summary.interface_checksum = Word32(data, 24);
  summary.indirect_checksum = Word32(data, 36);
  std::size_t at = kHeaderSize;
  for (std::size_t entry = 0; entry < kMaxEntries && at + kEntryHeaderSize <= data.size();
       ++entry) {
    const std::size_t size = Word32(data, at);
    const uint8_t id = static_cast<uint8_t>(data[at + 4]);
    const uint8_t nr = static_cast<uint8_t>(data[at + 5]);
    if (id != kMainEntry || size > kMaxEntrySize || at + kEntryHeaderSize + size > data.size()) {
      break;
    }
    if (nr == kSourceFilesEntry) {
      // Each source: a short string and its 32-bit time.
      std::string_view list = data.substr(at + kEntryHeaderSize, size);
      while (!list.empty()) {
        const std::size_t length = static_cast<unsigned char>(list[0]);
        if (list.size() < 1 + length + 4) return std::nullopt;
        summary.sources.emplace_back(list.substr(1, length));
        list.remove_prefix(1 + length + 4);
      }
      if (summary.sources.empty()) return std::nullopt;
      return summary;
    }
    at += kEntryHeaderSize + size;
  }
  return std::nullopt;
}

std::optional<PpuSummary> ReadPpuSummary(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string data;
  std::size_t wanted = kFirstRead;
  bool end = false;
  for (;;) {
    while (data.size() < wanted && !end) {
      char buffer[4096];
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        end = true;
        break;
      }
      data.append(buffer, static_cast<std::size_t>(n));
    }
    std::optional<std::size_t> needed = NeededSize(data);
    if (!needed || *needed <= data.size() || end) break;
    wanted = *needed;
  }
  close(fd);
  return ParsePpuSummary(data);
}

std::optional<PpuSummary> ReadPpuSummaryOnce(const std::string& path,
                                             const kpplugin::FileVersion* known) {
  const std::optional<kpplugin::FileVersion> version = kpplugin::VersionOf(path, known);
  if (!version) return std::nullopt;
  {
    std::lock_guard<std::mutex> lock(known_mutex);
    auto known = known_summaries.find(path);
    if (known != known_summaries.end() && known->second.version == *version) {
      return known->second.summary;
    }
  }
  std::optional<PpuSummary> summary = ReadPpuSummary(path);
  // Kept only when the file did not change while it was read.
  if (kpplugin::VersionOf(path) == version) {
    std::lock_guard<std::mutex> lock(known_mutex);
    known_summaries[path] = {*version, summary};
  }
  return summary;
}

}  // namespace qxkpd
