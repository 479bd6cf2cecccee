// Standard error: the reasons behind what the console page only names, one
// line each, in the form "PROGRAM: WHAT: REASON". Lines are never cut.
#pragma once

#include <string>
#include <string_view>

namespace platform {

class ErrorOutput {
 public:
  virtual ~ErrorOutput() = default;
  // Writes `line` and a line end.
  virtual void WriteLine(std::string_view line) = 0;
};

// Writes to descriptor 2 at once, a whole line per call.
class StandardErrorOutput : public ErrorOutput {
 public:
  void WriteLine(std::string_view line) override;
};

// "PROGRAM: WHAT: REASON", or "PROGRAM: WHAT" when there is no reason.
std::string ReasonLine(std::string_view program, std::string_view what, std::string_view reason);

// The system's text for an errno value, e.g. "No such file or directory".
std::string SystemReason(int error_number);

}  // namespace platform
