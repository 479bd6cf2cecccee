// Standard error in memory, for tests: the lines written, in order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/error_output.h"

namespace test_support {

class MemoryErrorOutput : public platform::ErrorOutput {
 public:
  void WriteLine(std::string_view line) override { lines_.emplace_back(line); }

  const std::vector<std::string>& lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
};

}  // namespace test_support
