// Work shared out to a few threads, for system calls that mostly wait on the
// disk (deletes, closes that give back a file's space): while one waits, the
// others go on. Used only inside src/platform.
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

// Starts `work` on one thread for every kItemsPerThread of `items` (at most
// kMostThreads), as many as can be had; the caller joins them.
inline std::vector<std::thread> StartThreads(size_t items, const std::function<void()>& work) {
  std::vector<std::thread> threads;
  for (size_t i = 0; i < std::min(items / kItemsPerThread, kMostThreads); ++i) {
    try {
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // no thread to be had: the others do it
    }
  }
  return threads;
}

// Calls `each(i)` once for every i below `count`, on the calling thread and
// on the threads of StartThreads, in no set order; returns when all are done.
inline void ForEachOnThreads(size_t count, const std::function<void(size_t)>& each) {
  std::atomic<size_t> next{0};
  const auto work = [&] {
    for (size_t i = next++; i < count; i = next++) each(i);
  };
  std::vector<std::thread> threads = StartThreads(count, work);
  work();
  for (std::thread& thread : threads) thread.join();
}

}  // namespace platform
