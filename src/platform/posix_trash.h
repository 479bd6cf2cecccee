// Deleting many files without waiting for their space: each file is moved
// into a hidden folder beside it, which is cheap, and a thread of its own
// deletes what those folders hold while the program goes on. That pays where
// giving back a file's space waits on the disk (a file system mounted with
// "discard" tells the disk of every freed block before the delete returns).
//
// A folder is named ".qx-deleted-PID-XXXXXX" by the process that made it; one
// left by a process that has ended (killed before it was done) is deleted
// when the folder that holds it is swept. Used only inside src/platform.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform {

class PosixTrash {
 public:
  PosixTrash() = default;
  ~PosixTrash();  // Settle(), then the thread ends
  PosixTrash(const PosixTrash&) = delete;
  PosixTrash& operator=(const PosixTrash&) = delete;

  // Moves each of `names` (entries of the folder `dir`) out of the folder, to
  // be deleted later, until `stop` says so, and gives back those it did not
  // move: the caller deletes them itself.
  std::vector<std::string> Take(const std::string& dir, const std::vector<std::string>& names,
                                const std::function<bool()>& stop);

  // Has the hidden folders that ended processes left in the folder `dir`
  // (open as `dir_fd`, holding `names`) deleted.
  void SweepAbandoned(int dir_fd, const std::string& dir, const std::vector<std::string>& names);

  // Waits until everything taken so far is deleted.
  void Settle();

  // The prefix of the hidden folders.
  static constexpr char kPrefix[] = ".qx-deleted-";

 private:
  void Queue(std::string folder);
  void Run();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> queue_;  // folders to delete
  bool busy_ = false;              // a folder is being deleted
  bool ending_ = false;
  std::thread thread_;
};

}  // namespace platform
