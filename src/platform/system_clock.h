// The local time of the machine.
#pragma once

#include "platform/clock.h"

namespace platform {

class SystemClock : public Clock {
 public:
  DateTime Now() override;
};

}  // namespace platform
