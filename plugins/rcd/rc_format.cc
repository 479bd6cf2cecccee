/*
 * Converts a list of resources to the bytes of a compiled resource file and back. Both directions
 * use the same layout, a 12-byte header followed by entries of 8 bytes plus data, with numbers
 * stored low byte first. A change to one direction needs the same change in the other.
 */
#include "rcd/rc_format.h"

namespace qxrcd {
namespace {

constexpr char kMagic[4] = {'K', 'R', 'E', 'S'};
constexpr uint16_t kVersion = 1;
constexpr std::size_t kHeaderSize = 12;
constexpr std::size_t kEntryHeaderSize = 8;

void Put16(std::string* out, uint16_t v) {
  out->push_back(static_cast<char>(v & 0xFF));
  out->push_back(static_cast<char>(v >> 8));
}

void Put32(std::string* out, uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8)
    out->push_back(static_cast<char>((v >> shift) & 0xFF));
}

// Starts at the highest byte and shifts down: the bytes 02 01 give 0x01, then 0x0102. The cast
// stops bytes from 0x80 up being sign-extended. The caller must have checked that the range lies
// inside `in`.
uint32_t Get(const std::string& in, std::size_t pos, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) {
    v = (v << 8) | static_cast<unsigned char>(in[pos + static_cast<std::size_t>(i)]);
  }
  return v;
}

}  // namespace

std::string WriteResourceFile(const ResourceFile& file) {
  std::string out(kMagic, sizeof kMagic);
  Put16(&out, kVersion);
  Put16(&out, file.target);
  Put32(&out, static_cast<uint32_t>(file.resources.size()));
  for (const Resource& r : file.resources) {
    Put16(&out, r.type);
    Put16(&out, r.id);
    Put32(&out, static_cast<uint32_t>(r.data.size()));
    out += r.data;
  }
  return out;
}

std::optional<ResourceFile> ReadResourceFile(const std::string& bytes) {
  // The length test comes first because the reads after it rely on a full header.
  if (bytes.size() < kHeaderSize || bytes.compare(0, 4, kMagic, 4) != 0 ||
      Get(bytes, 4, 2) != kVersion) {
    return std::nullopt;
  }
  ResourceFile file;
  file.target = static_cast<uint16_t>(Get(bytes, 6, 2));
  uint32_t count = Get(bytes, 8, 4);
  std::size_t pos = kHeaderSize;
  for (uint32_t i = 0; i < count; ++i) {
    // `pos` never exceeds the size, so the subtraction cannot wrap, whereas adding an untested
    // `size` to `pos` could where std::size_t has 32 bits.
    if (bytes.size() - pos < kEntryHeaderSize) return std::nullopt;
    Resource r;
    r.type = static_cast<uint16_t>(Get(bytes, pos, 2));
    r.id = static_cast<uint16_t>(Get(bytes, pos + 2, 2));
    uint32_t size = Get(bytes, pos + 4, 4);
    pos += kEntryHeaderSize;
    if (bytes.size() - pos < size) return std::nullopt;
    r.data = bytes.substr(pos, size);
    pos += size;
    file.resources.push_back(std::move(r));
  }
  // Bytes left after the last entry make the whole file invalid.
  if (pos != bytes.size()) return std::nullopt;
  return file;
}

}  // namespace qxrcd
