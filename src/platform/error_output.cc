/*
 * Writes lines straight to descriptor 2 and builds their text from a program, a subject and a
 * system reason.
 */
#include "platform/error_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

void StandardErrorOutput::WriteLine(std::string_view line) {
  // Text and line end share one buffer, so that a single write can carry both.
  std::string bytes(line);
  bytes += '\n';
  std::string_view rest = bytes;
  while (!rest.empty()) {
    const ssize_t written = write(STDERR_FILENO, rest.data(), rest.size());
    // A signal came before any byte was written, so the same bytes are tried again.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;  // nowhere left to say it
    // A short write leaves the remainder for the next pass.
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
}

std::string ReasonLine(std::string_view program, std::string_view what, std::string_view reason) {
  std::string line(program);
  line += ": ";
  line += what;
  if (!reason.empty()) {
    line += ": ";
    line += reason;
  }
  return line;
}

std::string SystemReason(int error_number) { return std::strerror(error_number); }

}  // namespace platform
