/*
 * Gives the same 32-digit lowercase hexadecimal text for equal bytes, whether they come from
 * memory in one call or from a file read in blocks. Both ways end in one formatting helper. A file
 * yields a value only after its read has reached the end, so a partial hash is not returned.
 */
#include "common/content_hash.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

// The library in its header-only form: nothing to load at run time.
#define XXH_INLINE_ALL
#include <xxhash.h>

namespace kpplugin {
namespace {

std::string Hex(const XXH128_hash_t& hash) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(32, '0');
  for (int i = 0; i < 16; ++i) {
    const unsigned long long word = i < 8 ? hash.high64 : hash.low64;
    // The highest byte comes first: i = 0 shifts high64 by 56, i = 7 by 0, and i = 8 starts again
    // at the top of low64.
    const unsigned byte = static_cast<unsigned>(word >> (8 * (7 - i % 8))) & 0xff;
    text[2 * i] = kDigits[byte >> 4];
    text[2 * i + 1] = kDigits[byte & 0xf];
  }
  return text;
}

}  // namespace

std::string ContentHash(std::string_view data) {
  return Hex(XXH3_128bits(data.data(), data.size()));
}

std::optional<std::string> HashFileAt(int dir, const std::string& name, bool follow,
                                      struct stat* st) {
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; the S_ISREG test below then
  // refuses it.
  const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW);
  const int fd = openat(dir, name.c_str(), flags);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> result;
  XXH3_state_t* state = XXH3_createState();
  if (state != nullptr && fstat(fd, st) == 0 && S_ISREG(st->st_mode) &&
      XXH3_128bits_reset(state) == XXH_OK) {
    char buffer[65536];
    for (;;) {
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      if (n == 0) {
        result = Hex(XXH3_128bits_digest(state));
        break;
      }
      XXH3_128bits_update(state, buffer, static_cast<std::size_t>(n));
    }
  }
  if (state != nullptr) XXH3_freeState(state);
  close(fd);
  return result;
}

}  // namespace kpplugin
