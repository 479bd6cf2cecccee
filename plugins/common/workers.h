// Threads kept for work shared out while the library is loaded, since
// starting and joining threads each time takes longer than much of that
// work; they end when the library is unloaded or the process ends.
#pragma once

#include <cstddef>
#include <functional>

namespace kpplugin {

// How many threads there are at most.
inline constexpr std::size_t kMostWorkers = 8;

// Hands `job` to one of the threads; false when there is none to take it.
bool RunOnWorker(std::function<void()> job);

// Calls `each(i)` once for every i below `count`, in no set order: on the
// calling thread and on one more of the threads for every `per_helper` items
// (at most all but one of them). Returns when all are done; a thread that
// comes to it only after that does nothing.
void ForEachOnWorkers(std::size_t count, std::size_t per_helper,
                      const std::function<void(std::size_t)>& each);

}  // namespace kpplugin
