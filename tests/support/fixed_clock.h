// A clock that shows the time it is given.
#pragma once

#include "platform/clock.h"

namespace test_support {

class FixedClock : public platform::Clock {
 public:
  FixedClock() = default;
  explicit FixedClock(const platform::DateTime& time) : now(time) {}

  platform::DateTime Now() override {
    ++reads_;
    return now;
  }
  void Set(const platform::DateTime& time) { now = time; }
  int reads() const { return reads_; }

  // What Now() shows; a test may also change single fields of it.
  platform::DateTime now;

 private:
  int reads_ = 0;
};

}  // namespace test_support
