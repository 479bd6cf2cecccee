/*
 * Waits on the input descriptor and the interruption's wake descriptor together, so that a read
 * blocked on input can end early. The stream calls underflow when its buffer is used up, and each
 * successful read refills it. An interruption, a closed descriptor and a failed read all reach the
 * reader as end of input.
 */
#include "platform/interruptible_input.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

InterruptibleInputBuffer::InterruptibleInputBuffer(int fd, const SignalInterruption& interruption)
    : fd_(fd), open_(fcntl(fd, F_GETFD) != -1), interruption_(interruption) {}

InterruptibleInputBuffer::int_type InterruptibleInputBuffer::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  while (open_ && !interruption_.Interrupted()) {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {interruption_.WakeDescriptor(), POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // The wake descriptor is tested first, so an interruption wins even when input is ready too.
    if (fds[1].revents != 0 || (fds[0].revents & POLLNVAL) != 0) break;
    if (fds[0].revents == 0) continue;
    const ssize_t got = read(fd_, buffer_, sizeof buffer_);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) break;
    setg(buffer_, buffer_, buffer_ + got);
    return traits_type::to_int_type(*gptr());
  }
  return traits_type::eof();
}

std::istream& InterruptibleStandardInput(const SignalInterruption& interruption) {
  static InterruptibleInputBuffer buffer(STDIN_FILENO, interruption);
  static std::istream stream(&buffer);
  return stream;
}

}  // namespace platform
