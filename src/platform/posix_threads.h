// Work shared out to a few threads, for system calls that mostly wait on the
// disk (renames, deletes): while one waits, the others go on. Used only
// inside src/platform.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <functional>
#include <system_error>
#include <thread>
#include <vector>

namespace platform {

inline constexpr size_t kItemsPerThread = 16;
inline constexpr size_t kMostThreads = 8;

// Calls `each(i)` once for every i below `count`, on the calling thread and
// on up to kMostThreads - 1 more (one for every kItemsPerThread items), in
// no set order; returns when all are done. Where no thread can be had, the
// others do the work.
inline void ForEachOnThreads(size_t count, const std::function<void(size_t)>& each) {
  std::atomic<size_t> next{0};
  const auto work = [&] {
    for (size_t i = next++; i < count; i = next++) each(i);
  };
  std::vector<std::thread> threads;
  for (size_t i = 0; i < std::min(count / kItemsPerThread, kMostThreads - 1); ++i) {
    try {
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      break;
    }
  }
  work();
  for (std::thread& thread : threads) thread.join();
}

}  // namespace platform
