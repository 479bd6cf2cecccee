// An interruption that a test sets by hand.
#pragma once

#include <functional>
#include <utility>

#include "platform/interruption.h"

namespace test_support {

class FakeInterruption : public platform::Interruption {
 public:
  int Signal() const override { return signal; }
  void SetStopAction(std::function<void()> action) override { stop_action = std::move(action); }

  // As a signal would: records it, then runs the stop action.
  void Interrupt(int signal_number) {
    signal = signal_number;
    if (stop_action) stop_action();
  }

  int signal = 0;  // 0: not interrupted
  std::function<void()> stop_action;
};

}  // namespace test_support
