// Test cases of a moment of a run and a stop signal sent at it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "platform/interruption.h"

namespace test_support {

// The name of a case of `Moment` (a struct with a `name`) and a signal:
// the moment's name, then the signal's, as "RuntimeCopySIGINT".
template <typename Moment>
std::string MomentAndSignalName(const testing::TestParamInfo<std::tuple<Moment, int>>& info) {
  return std::string(std::get<0>(info.param).name) + platform::SignalName(std::get<1>(info.param));
}

}  // namespace test_support
