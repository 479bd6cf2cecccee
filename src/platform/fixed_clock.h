// A clock that shows the time it is given, for tests.
#pragma once

#include "platform/clock.h"

namespace platform {

class FixedClock : public Clock {
 public:
  FixedClock() = default;
  explicit FixedClock(const DateTime& time) : time_(time) {}

  DateTime Now() override {
    ++reads_;
    return time_;
  }
  void Set(const DateTime& time) { time_ = time; }
  int reads() const { return reads_; }

 private:
  DateTime time_;
  int reads_ = 0;
};

}  // namespace platform
