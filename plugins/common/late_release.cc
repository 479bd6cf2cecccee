#include "common/late_release.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace kpplugin {
namespace {

// The closing thread, started with the first entry held and ended (after
// closing what is left) when the library is unloaded or the process ends.
class Releaser {
 public:
  ~Releaser() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ending_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    for (int fd : held_) close(fd);
  }

  void Hold(int fd) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      held_.push_back(fd);
      if (!thread_.joinable() && !ending_) {
        try {
          thread_ = std::thread([this] { Run(); });
        } catch (...) {
          held_.pop_back();
          close(fd);  // without a thread the caller waits, as before
          return;
        }
      }
    }
    wake_.notify_all();
  }

  void Finish() {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return held_.empty() && closing_ == 0; });
  }

  void Pause() {
    std::unique_lock<std::mutex> lock(mutex_);
    ++pauses_;
    done_.wait(lock, [this] { return closing_ == 0; });
  }

  void Resume() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      --pauses_;
    }
    wake_.notify_all();
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return ending_ || (!held_.empty() && pauses_ == 0); });
      if (held_.empty()) return;
      const int fd = held_.front();
      held_.pop_front();
      ++closing_;
      lock.unlock();
      close(fd);
      lock.lock();
      --closing_;
      done_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::deque<int> held_;
  int closing_ = 0;  // descriptors being closed
  int pauses_ = 0;
  bool ending_ = false;
  std::thread thread_;
};

Releaser& TheReleaser() {
  static Releaser releaser;
  return releaser;
}

// A descriptor of the entry itself (a link is not followed), or -1.
int HoldEntry(const std::string& path) {
  return open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
}

// Hands `fd` over when `done`, closes it at once otherwise (nothing was
// freed), keeping errno.
bool Settle(int fd, bool done) {
  if (fd >= 0) {
    if (done) {
      TheReleaser().Hold(fd);
    } else {
      const int error = errno;
      close(fd);
      errno = error;
    }
  }
  return done;
}

}  // namespace

bool UnlinkReleasingLater(const std::string& path) {
  const int fd = HoldEntry(path);
  return Settle(fd, unlink(path.c_str()) == 0);
}

bool RenameReleasingLater(const std::string& from, const std::string& to) {
  const int fd = HoldEntry(to);
  return Settle(fd, rename(from.c_str(), to.c_str()) == 0);
}

bool RemoveFolderReleasingLater(const std::string& path) {
  const int fd = HoldEntry(path);
  return Settle(fd, rmdir(path.c_str()) == 0);
}

LateReleasePause::LateReleasePause() { TheReleaser().Pause(); }

LateReleasePause::~LateReleasePause() { TheReleaser().Resume(); }

void FinishLateReleases() { TheReleaser().Finish(); }

}  // namespace kpplugin
