/*
 * Keeps a queue of jobs that pool threads take in order, with the queue, the idle count and the
 * ending flag guarded by one mutex. Run queues a job and starts a thread when too few are idle;
 * Serve is the loop of each thread. ForEachOnWorkers builds on this: caller and helpers draw
 * indices from a shared counter, and the caller waits only for helpers that have begun.
 */
#include "platform/workers.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace platform {
namespace {

// The threads, started as they are wanted (at most kMostWorkers).
class Workers {
 public:
  ~Workers() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ending_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }

  // Ends the threads once the jobs queued are done.
  void EndAll() {
    std::vector<std::thread> threads;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ending_ = true;
      // Moved out so the joins run without the mutex, which the threads need in order to finish.
      threads.swap(threads_);
    }
    wake_.notify_all();
    for (std::thread& thread : threads) thread.join();
    std::lock_guard<std::mutex> lock(mutex_);
    ending_ = false;
  }

  // Hands `job` to a thread; false when there is none to take it.
  bool Run(std::function<void()> job) {
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.push_back(std::move(job));
    // Counts all queued jobs: with one idle thread and one job already waiting, a second job makes
    // 1 < 2 and starts another thread.
    if (idle_ < jobs_.size() && threads_.size() < kMostWorkers) {
      try {
        threads_.emplace_back([this] { Serve(); });
      } catch (const std::system_error&) {
        // With a thread alive the job stays queued for it; without one it is taken back.
        if (threads_.empty()) {
          jobs_.pop_back();
          return false;
        }
      }
    }
    wake_.notify_one();
    return true;
  }

 private:
  void Serve() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      ++idle_;
      wake_.wait(lock, [this] { return ending_ || !jobs_.empty(); });
      --idle_;
      // An empty queue here means ending; jobs still queued are run first.
      if (jobs_.empty()) return;
      std::function<void()> job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      job();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  std::size_t idle_ = 0;  // threads waiting for a job
  bool ending_ = false;
  std::vector<std::thread> threads_;
};

Workers& TheWorkers() {
  static Workers workers;
  return workers;
}

}  // namespace

bool RunOnWorker(std::function<void()> job) { return TheWorkers().Run(std::move(job)); }

void EndWorkers() { TheWorkers().EndAll(); }

void ForEachOnWorkers(std::size_t count, std::size_t per_helper,
                      const std::function<void(std::size_t)>& each) {
  // 300 items at 64 each give 4 helpers, 50 give none, and 5000 at 1 are capped at 7.
  const std::size_t helpers =
      std::min(kMostWorkers - 1, count / std::max<std::size_t>(per_helper, 1));
  struct Share {
    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::condition_variable idle;
    std::size_t active = 0;  // threads on the items
    bool over = false;       // the caller has seen every item done or taken
  };
  const auto share = std::make_shared<Share>();
  // Holds each by reference, so a helper may call this only while the caller is still waiting.
  const auto take = [share, count, &each] {
    for (std::size_t i = share->next++; i < count; i = share->next++) each(i);
  };
  for (std::size_t i = 0; i < helpers; ++i) {
    const bool taken = RunOnWorker([share, take] {
      {
        const std::lock_guard<std::mutex> lock(share->mutex);
        if (share->over) return;  // `each` may be gone
        ++share->active;
      }
      take();
      const std::lock_guard<std::mutex> lock(share->mutex);
      if (--share->active == 0) share->idle.notify_all();
    });
    if (!taken) break;
  }
  take();
  std::unique_lock<std::mutex> lock(share->mutex);
  // Set under the mutex: a helper has either raised active already and is waited for, or will see
  // over and leave.
  share->over = true;
  share->idle.wait(lock, [&share] { return share->active == 0; });
}

}  // namespace platform
