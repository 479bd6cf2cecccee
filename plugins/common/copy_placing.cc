#include "common/copy_placing.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "common/files.h"
#include "common/workers.h"

namespace kpplugin {
namespace {

constexpr std::size_t kCopiesPerWorker = 4;
// What is staged and not yet placed: a copy is begun only while both are below.
constexpr std::size_t kMostStagedCopies = 32;
constexpr long long kMostStagedBytes = 64LL << 20;

class Placing {
 public:
  Placing(FolderNames& folder, std::size_t count,
          const std::function<CopyOrder(std::size_t)>& order)
      : folder_(folder), order_(order), slots_(count) {}

  // Waits until no worker is on the placing any more.
  ~Placing() {
    std::unique_lock<std::mutex> lock(mutex_);
    stopping_ = true;
    room_.notify_all();
    gone_.wait(lock, [this] { return workers_ == 0; });
  }

  void StartWorkers() {
    const std::size_t wanted =
        std::min({kMostWorkers, slots_.size() / kCopiesPerWorker,
                  static_cast<std::size_t>(std::max(1u, std::thread::hardware_concurrency()))});
    for (std::size_t i = 0; i < wanted; ++i) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        ++workers_;
      }
      const bool taken = RunOnWorker([this] {
        Work();
        std::lock_guard<std::mutex> lock(mutex_);
        if (--workers_ == 0) gone_.notify_all();
      });
      if (!taken) {
        std::lock_guard<std::mutex> lock(mutex_);
        --workers_;
        break;  // the calling thread does it
      }
    }
  }

  bool Place(const std::function<void(std::size_t, const CopyOrder&)>& placed, std::string* error) {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      Slot slot = Take(i);
      // An order that failed on a worker is asked again here, where a failure reaches the caller.
      if (!slot.order) slot.order = order_(i);
      if (!PlaceStagedCopy(std::move(slot.staged), slot.order->source, folder_, slot.order->name,
                           error)) {
        return false;
      }
      placed(i, *slot.order);
    }
    return true;
  }

 private:
  struct Slot {
    std::optional<CopyOrder> order;
    StagedCopy staged;
    bool done = false;
  };

  Slot Stage(std::size_t i) {
    Slot slot;
    try {
      slot.order = order_(i);
      slot.staged = StageCopy(slot.order->source, folder_.dir(), slot.order->name);
    } catch (...) {
      slot = Slot();
    }
    slot.done = true;
    return slot;
  }

  void Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      if (!stopping_ && next_ < slots_.size() && !HasRoom(kMostStagedCopies, kMostStagedBytes)) {
        ++waiting_workers_;
        room_.wait(lock, [this] {
          return stopping_ || next_ == slots_.size() ||
                 HasRoom(kMostStagedCopies, kMostStagedBytes);
        });
        --waiting_workers_;
      }
      if (stopping_ || next_ == slots_.size()) return;
      const std::size_t i = next_++;
      lock.unlock();
      Slot slot = Stage(i);
      lock.lock();
      staged_bytes_ += slot.staged.size();
      slots_[i] = std::move(slot);
      if (awaited_ == i) ready_.notify_one();
    }
  }

  // Whether fewer than `copies` copies and `bytes` bytes are staged and not yet taken.
  bool HasRoom(std::size_t copies, long long bytes) const {
    return next_ - taken_ < copies && staged_bytes_ < bytes;
  }

  // The i-th slot once it is staged; the calling thread stages it itself
  // when no worker has begun it.
  Slot Take(std::size_t i) {
    std::unique_lock<std::mutex> lock(mutex_);
    Slot slot;
    if (next_ == i) {
      ++next_;
      lock.unlock();
      slot = Stage(i);
      lock.lock();
    } else {
      awaited_ = i;
      ready_.wait(lock, [&] { return slots_[i].done; });
      awaited_ = kNone;
      slot = std::move(slots_[i]);
      staged_bytes_ -= slot.staged.size();
    }
    ++taken_;
    // Waking the workers costs the calling thread more than a placing: they
    // are woken once half the room is free again.
    const bool wake =
        waiting_workers_ > 0 && HasRoom(kMostStagedCopies / 2 + 1, kMostStagedBytes / 2 + 1);
    lock.unlock();
    if (wake) room_.notify_all();
    return slot;
  }

  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  FolderNames& folder_;
  const std::function<CopyOrder(std::size_t)>& order_;
  std::vector<Slot> slots_;
  std::mutex mutex_;
  std::condition_variable room_;   // for the workers: a copy may be begun
  std::condition_variable ready_;  // for the calling thread: a copy is staged
  std::condition_variable gone_;   // for the end: no worker is on the placing
  std::size_t next_ = 0;           // the next copy to begin
  std::size_t taken_ = 0;          // copies handed to the calling thread
  std::size_t awaited_ = kNone;    // the copy the calling thread waits for
  std::size_t waiting_workers_ = 0;
  long long staged_bytes_ = 0;  // staged and not yet taken
  bool stopping_ = false;
  std::size_t workers_ = 0;  // jobs handed to the workers and not yet ended
};

}  // namespace

bool PlaceCopies(FolderNames& folder, std::size_t count,
                 const std::function<CopyOrder(std::size_t)>& order,
                 const std::function<void(std::size_t, const CopyOrder&)>& placed,
                 std::string* error) {
  Placing placing(folder, count, order);
  placing.StartWorkers();
  return placing.Place(placed, error);
}

}  // namespace kpplugin
