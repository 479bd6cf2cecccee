// The worker threads of the compiler libraries: the shared pool.
#pragma once

#include "platform/workers.h"

namespace kpplugin {

using platform::EndWorkers;
using platform::ForEachOnWorkers;
using platform::kMostWorkers;
using platform::RunOnWorker;

}  // namespace kpplugin
