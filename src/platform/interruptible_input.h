// Standard input that gives way to an interruption: a read that waits for
// input ends as at end of input once the run is interrupted, so the program
// goes straight on to its way out.
#pragma once

#include <istream>
#include <streambuf>

#include "platform/interruption.h"

namespace platform {

class InterruptibleInputBuffer : public std::streambuf {
 public:
  // Reads `fd`, which is taken as closed for good when it is not open now.
  InterruptibleInputBuffer(int fd, const SignalInterruption& interruption);

 protected:
  int_type underflow() override;

 private:
  int fd_;
  bool open_;
  const SignalInterruption& interruption_;
  char buffer_[4096];
};

// Descriptor 0 through an InterruptibleInputBuffer, in place of std::cin;
// made at the first call, which fixes the interruption (it must live as
// long as the stream is read).
std::istream& InterruptibleStandardInput(const SignalInterruption& interruption);

}  // namespace platform
