#include "platform/workers.h"

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <vector>

#include "gtest/gtest.h"

namespace platform {
namespace {

// Every item is done once, and all of them by the time the call returns.
TEST(WorkersTest, EachItemIsDoneOnceBeforeTheCallReturns) {
  for (const std::size_t count :
       {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{5000}}) {
    for (const std::size_t per_helper : {std::size_t{1}, std::size_t{64}, std::size_t{100000}}) {
      std::vector<std::atomic<int>> done(count);
      ForEachOnWorkers(count, per_helper, [&done](std::size_t i) { ++done[i]; });
      for (std::size_t i = 0; i < count; ++i) {
        ASSERT_EQ(done[i].load(), 1) << "item " << i << " of " << count << ", " << per_helper;
      }
    }
  }
}

// With every thread held up elsewhere, the calling thread does it all and
// does not wait for them; they come to it later and do nothing.
TEST(WorkersTest, BusyThreadsDoNotHoldTheCallUp) {
  std::mutex mutex;
  std::condition_variable changed;
  bool release = false;
  std::size_t held = 0;
  for (std::size_t i = 0; i < kMostWorkers; ++i) {
    ASSERT_TRUE(RunOnWorker([&] {
      std::unique_lock<std::mutex> lock(mutex);
      ++held;
      changed.notify_all();
      changed.wait(lock, [&] { return release; });
      --held;
      changed.notify_all();
    }));
  }
  {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return held == kMostWorkers; });
  }
  std::vector<int> done(300);
  ForEachOnWorkers(done.size(), 64, [&done](std::size_t i) { ++done[i]; });
  EXPECT_EQ(std::vector<int>(300, 1), done);
  std::unique_lock<std::mutex> lock(mutex);
  release = true;
  changed.notify_all();
  changed.wait(lock, [&] { return held == 0; });
}

// The threads of this process, as the system tells them.
std::size_t ThreadCount() {
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    (void)entry;
    ++count;
  }
  return count;
}

// EndWorkers ends every thread of the pool, and the next work starts them again.
TEST(WorkersTest, EndWorkersLeavesNoThreadAndTheNextWorkStartsThemAgain) {
  EndWorkers();
  const std::size_t without = ThreadCount();
  for (int round = 0; round < 2; ++round) {
    std::vector<std::atomic<int>> done(5000);
    ForEachOnWorkers(done.size(), 1, [&done](std::size_t i) { ++done[i]; });
    for (const std::atomic<int>& each : done) ASSERT_EQ(each.load(), 1);
    EndWorkers();
    EXPECT_EQ(ThreadCount(), without) << "round " << round;
  }
}

}  // namespace
}  // namespace platform
