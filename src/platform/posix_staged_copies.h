// Copies prepared ahead of their turn. While the program makes a list of
// copies one after the other, two threads of their own write the data of the
// next ones into unnamed files (O_TMPFILE) of their target folders, each
// taking the next entry of the list that is free. When a
// copy's turn comes, PosixFileSystem takes its file and links it into place
// where nothing has changed since, and otherwise drops it and copies as
// usual. An unnamed file is never seen in its folder and is gone with its
// descriptor, also when the process is killed. Used only inside src/platform.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/interruption.h"
#include "platform/posix_descriptor.h"

namespace platform {

// What tells that a file still holds the data read from it: the same file
// with the same size and the same times of change.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};

  static FileIdentity Of(const struct stat& st);
  bool operator==(const FileIdentity& other) const;
};

// Gives the unnamed file `fd` the name `name` in the folder `dir_fd`; fails
// (EEXIST) where that name is taken meanwhile.
bool LinkUnnamedFile(int fd, int dir_fd, const char* name);

class PosixCopyStager {
 public:
  // One copy of the list: the names as the copy will be asked for, and what
  // they led to when the list was given.
  struct Copy {
    std::string from;
    std::string to;
    std::string source;  // `from`, its folder resolved
    std::string folder;  // the folder of `to`, resolved ("" is the current directory)
  };

  // A copy handed over for its turn.
  struct Staged {
    Descriptor file;     // the unnamed file with the data; none when it was not staged
    int folder_fd = -1;  // where the file was made; open until the next Start or Discard
    dev_t folder_device = 0;
    ino_t folder_inode = 0;
    FileIdentity source;  // of the source when its data was read
  };

  // Staging ahead of the copies holds at most this many files and bytes.
  // The files stay well within the descriptor table that the program
  // reserves before its first thread (ReserveDescriptorTable): in a process
  // with threads the kernel grows the table only after waiting for every
  // reader of the old one, some milliseconds, where a copy takes some tens
  // of microseconds.
  static constexpr size_t kMostFiles = 128;
  static constexpr off_t kMostBytes = off_t{64} << 20;
  // Copies that have caught up with the staging wait for this many more
  // entries, and the staging that is full for room for as many.
  static constexpr size_t kWakeBatch = 8;
  // Threads that stage: while one waits on the disk, the other goes on.
  static constexpr size_t kWorkers = 2;

  // The threads give up once `interruption` says the run is interrupted.
  explicit PosixCopyStager(const Interruption* interruption) : interruption_(interruption) {}
  ~PosixCopyStager() { Discard(); }
  PosixCopyStager(const PosixCopyStager&) = delete;
  PosixCopyStager& operator=(const PosixCopyStager&) = delete;

  // Drops what is staged and starts staging `copies`, in their order.
  void Start(std::vector<Copy> copies);

  // Whether copies of the list are left to be taken.
  bool Active();

  // When (from, to) is the next copy of the list: waits until the threads are
  // done with it and hands it over. Any other copy means the program went
  // another way than the list: everything is dropped and nothing handed over.
  Staged Take(const std::string& from, const std::string& to);

  // Waits until the threads have staged all that they may for now.
  void Settle();

  // Stops the threads and drops every staged file.
  void Discard();

 private:
  struct Folder {
    Folder(std::string folder_path, Descriptor folder_fd, dev_t folder_device, ino_t folder_inode)
        : path(std::move(folder_path)),
          fd(std::move(folder_fd)),
          device(folder_device),
          inode(folder_inode) {}
    std::string path;
    Descriptor fd;
    dev_t device = 0;
    ino_t inode = 0;
    std::atomic<bool> unnamed_files{true};  // the file system makes them
  };
  enum class State { kWaiting, kStaged, kNotStaged };
  struct Entry {
    explicit Entry(Copy given) : copy(std::move(given)) {}
    Copy copy;
    State state = State::kWaiting;
    Descriptor file;
    const Folder* folder = nullptr;
    FileIdentity source;
    off_t bytes = 0;  // held for it
  };

  // What comes of the first part of staging an entry.
  enum class Step { kFill, kNext, kEnd };

  // One staging thread: takes the next free entry and stages it, until the
  // list is done or the staging is to end.
  void Run();
  // The first part of staging the entry `index`, in the order of the list
  // (under claim_): opens its source into `source` (its status into `st`),
  // holds its bytes and finds its folder. `folder` is the folder of this
  // thread's entry before, and becomes this one's.
  Step Prepare(size_t index, Folder** folder, Descriptor* source, struct stat* st);
  // Writes the data of the prepared entry `index` into an unnamed file of its
  // folder; false when staging is to end here.
  bool Fill(size_t index, Folder* folder, const Descriptor& source, const struct stat& st);
  Folder* OpenFolder(const std::string& path, Folder* last);
  // Waits until the entry `index` is few enough ahead of the copies and
  // `bytes` more fit, and holds them; false once the staging is stopped.
  // Called under claim_, so that bytes are held in the order of the list:
  // the entry the copies wait for never waits for the room of a later one.
  bool Hold(size_t index, off_t bytes);
  // Whether `files` entries from `index` on are few enough ahead of the
  // copies and `bytes` more fit. Under the lock.
  bool RoomFor(size_t index, off_t bytes, size_t files) const;
  // Marks the entry done; `filled` when it came from Fill.
  void Done(Entry& entry, State state, bool filled = false);

  const Interruption* interruption_;
  std::vector<Entry> entries_;
  // Taken by a thread for the first part of staging an entry.
  std::mutex claim_;
  std::deque<Folder> folders_;  // under claim_, until the threads are joined
  size_t next_ = 0;             // the entry to take next; under claim_
  bool ended_ = false;          // no entry is to be taken any more; under claim_
  std::mutex mutex_;
  std::condition_variable ready_;  // for the copies: entries are done
  std::condition_variable room_;   // for the thread: entries were taken
  size_t taken_ = 0;               // entries handed over
  size_t done_ = 0;                // entries from the first on that the threads are done with
  size_t wanted_ = 0;              // what the copies wait for in done_; 0: nothing
  off_t held_ = 0;                 // bytes held by entries not handed over
  size_t running_ = 0;             // threads that have not ended
  size_t filling_ = 0;             // threads that write the data of an entry
  bool finished_ = false;          // the threads stage no more
  bool waiting_ = false;           // a thread waits for room
  size_t waiting_index_ = 0;       // for the entry of this index
  off_t waiting_bytes_ = 0;        // and this many bytes more
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

}  // namespace platform
