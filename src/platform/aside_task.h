// One piece of work done on a thread of its own while the caller goes on:
// for work whose end nobody waits for but the program's end, such as the
// unloading of a library (which waits on the kernel for what it watched).
#pragma once

#include <functional>
#include <thread>

namespace platform {

class AsideTask {
 public:
  AsideTask() = default;
  // Runs `work` on a new thread, or here and now when no thread is to be had.
  explicit AsideTask(std::function<void()> work);
  AsideTask(AsideTask&&) = default;
  AsideTask& operator=(AsideTask&& other);
  AsideTask(const AsideTask&) = delete;
  AsideTask& operator=(const AsideTask&) = delete;
  ~AsideTask() { Wait(); }

  // Returns once the work is done.
  void Wait();

 private:
  std::thread thread_;
};

}  // namespace platform
