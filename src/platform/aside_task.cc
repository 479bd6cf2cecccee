/*
 * Starts the work on a thread, or runs it in the caller, and joins before the handle is reused.
 */
#include "platform/aside_task.h"

#include <system_error>
#include <utility>

namespace platform {

AsideTask::AsideTask(std::function<void()> work) {
  try {
    // Passed as a copy, so `work` is still whole for the fallback call.
    thread_ = std::thread(work);
  } catch (const std::system_error&) {
    work();
  }
}

AsideTask& AsideTask::operator=(AsideTask&& other) {
  // Assigning to a std::thread that is still joinable would end the program.
  Wait();
  thread_ = std::move(other.thread_);
  return *this;
}

void AsideTask::Wait() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace platform
