// Deleting many files without waiting for their space. Giving back a file's
// space may wait on the disk (a file system mounted with "discard" tells the
// disk of every freed block before the delete returns), and the kernel gives
// it back only when the last descriptor of the file is closed: so each file
// is opened (as a path only), its name removed at once, and a thread of its
// own closes those descriptors while the program goes on. A process that
// ends closes them all; nothing is left behind, even by a kill.
//
// Where the process may not hold that many descriptors, the rest are moved
// into a hidden folder beside them and deleted on that thread. Such a folder
// is named ".qx-deleted-PID-XXXXXX" by the process that made it; one left by a
// process that has ended (killed before it was done) is deleted when the
// folder that holds it is swept. Used only inside src/platform.
#pragma once

#include <sys/stat.h>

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

  // Takes each of `names` (entries of the folder `dir`) out of the folder, to
  // be given back later, until `stop` says so, and gives back the names it
  // did not take: the caller deletes those itself.
  std::vector<std::string> Take(const std::string& dir, const std::vector<std::string>& names,
                                const std::function<bool()>& stop);

  // Whether an entry is to be deleted, judged on its name and its own status
  // (a link not followed).
  using Judge = std::function<bool(const std::string& name, const struct stat& st)>;

  // As Take, for the entries of `names` in the folder `dir` (open as
  // `dir_fd`) that `wanted` admits: each entry is looked up once, opened as a
  // path only and judged on that descriptor, so what is judged is what is
  // taken. An entry that is gone is passed over.
  std::vector<std::string> TakeWanted(int dir_fd, const std::string& dir,
                                      const std::vector<std::string>& names, const Judge& wanted,
                                      const std::function<bool()>& stop);

  // Has the hidden folders that ended processes left in the folder `dir`
  // (open as `dir_fd`, holding `names`) deleted.
  void SweepAbandoned(int dir_fd, const std::string& dir, const std::vector<std::string>& names);

  // Waits until everything taken so far is deleted.
  void Settle();

  // The prefix of the hidden folders.
  static constexpr char kPrefix[] = ".qx-deleted-";

 private:
  // A folder to delete, or descriptors of deleted files to close.
  struct Work {
    std::string folder;
    std::vector<int> descriptors;
  };

  // What one pass over the names of a take found.
  struct Gathered {
    Work closes;                       // descriptors of files whose names are gone
    std::vector<std::string> left;     // not taken: the caller deletes them
    std::vector<std::string> to_move;  // wanted, beyond the room for descriptors
    size_t looked = 0;                 // names passed before a stop
  };

  // Take and TakeWanted; without `wanted` every name is taken unlooked at.
  std::vector<std::string> TakeFrom(int dir_fd, const std::string& dir,
                                    const std::vector<std::string>& names, const Judge* wanted,
                                    const std::function<bool()>& stop);
  static Gathered Gather(int dir_fd, const std::vector<std::string>& names, const Judge* wanted,
                         const std::function<bool()>& stop, size_t room);
  // Gathers on a thread with a descriptor table of its own, which then
  // closes what it holds; false when no such thread can be had.
  bool GatherOnOwnTable(int dir_fd, const std::vector<std::string>& names, const Judge* wanted,
                        const std::function<bool()>& stop, size_t room, Gathered* got);
  std::vector<std::string> MoveIntoFolder(int dir_fd, const std::string& dir,
                                          const std::vector<std::string>& names,
                                          const std::function<bool()>& stop);
  static void Finish(const Work& work);
  void Queue(Work work);
  void Run();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Work> queue_;
  size_t held_ = 0;    // descriptors queued and not yet closed
  bool busy_ = false;  // a folder is being deleted
  bool ending_ = false;
  std::thread thread_;
  std::vector<std::thread> own_tables_;  // of GatherOnOwnTable, joined by Settle
};

}  // namespace platform
