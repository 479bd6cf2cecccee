// One piece of work done on a thread of its own while the caller goes on:
// for work whose end nobody waits for but the program's end, such as the
// unloading of a library (which waits on the kernel for what it watched).
#pragma once

#include <functional>
#include <memory>
#include <thread>
#include <tuple>
#include <utility>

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

// Destroys `objects`, in their order, on a thread of its own.
template <typename... T>
AsideTask DestroyAside(std::unique_ptr<T>... objects) {
  // Shared, since the work must be copyable; each is let go on the thread itself.
  auto held = std::make_shared<std::tuple<std::unique_ptr<T>...>>(std::move(objects)...);
  return AsideTask([held] { std::apply([](auto&... each) { (each.reset(), ...); }, *held); });
}

}  // namespace platform
