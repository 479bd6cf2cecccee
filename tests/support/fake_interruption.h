// An interruption that a test sets by hand.
#pragma once

#include "platform/interruption.h"

namespace test_support {

class FakeInterruption : public platform::Interruption {
 public:
  int Signal() const override { return signal; }

  int signal = 0;  // 0: not interrupted
};

}  // namespace test_support
