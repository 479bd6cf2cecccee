// The behaviour that both kinds of locks promise, run against each of them,
// and what only the real ones can show: a holder in another process.
#include "platform/locks.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "gtest/gtest.h"
#include "platform/posix_file_system.h"
#include "platform/posix_locks.h"
#include "support/fault_report.h"
#include "support/memory_file_system.h"
#include "support/memory_locks.h"
#include "support/temp_dir.h"

namespace platform {
namespace {

using Outcome = LockAttempt::Outcome;

// Arranges state behind the interface's back, exactly as spelled, and reads
// it back.
class Backend {
 public:
  virtual ~Backend() = default;
  virtual Locks& locks() = 0;
  virtual std::string root() const = 0;  // absolute, no trailing "/"
  // The default serves calls through Backend; the overriding methods declare none of their own.
  virtual void AddFile(const std::string& name, const std::string& contents,
                       bool read_only = false) = 0;
  virtual void AddDir(const std::string& name) = 0;
  // The contents of a file; "(none)" when there is no file.
  virtual std::string Contents(const std::string& name) = 0;
  std::string Path(const std::string& name) const { return root() + "/" + name; }
};

// Works in a real temporary folder, so the locks are those of the operating system.
class PosixBackend : public Backend {
 public:
  Locks& locks() override { return locks_; }
  std::string root() const override { return temp_.path(); }
  void AddFile(const std::string& name, const std::string& contents, bool read_only) override {
    std::ofstream(Path(name), std::ios::binary) << contents;
    // The mode changes only after the contents are written, as a read-only file could not be
    // opened for writing.
    if (read_only) chmod(Path(name).c_str(), 0444);
  }
  void AddDir(const std::string& name) override { std::filesystem::create_directory(Path(name)); }
  std::string Contents(const std::string& name) override {
    std::ifstream in(Path(name), std::ios::binary);
    // Keeps a missing file apart from an empty one, which gives "".
    if (!in) return "(none)";
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  test_support::TempDir temp_;
  PosixFileSystem fs_;
  // Built from fs_, so it must be declared after it; the members are then destroyed in reverse
  // order, the locks first and the folder last.
  PosixLocks locks_{fs_};
};

// The same arrangement in memory, with "/t" as a root that the constructor adds before any test
// puts something below it.
class MemoryBackend : public Backend {
 public:
  MemoryBackend() { fs_.AddDir("/t"); }
  Locks& locks() override { return locks_; }
  std::string root() const override { return "/t"; }
  void AddFile(const std::string& name, const std::string& contents, bool read_only) override {
    fs_.AddFile(Path(name), contents, read_only);
  }
  void AddDir(const std::string& name) override { fs_.AddDir(Path(name)); }
  std::string Contents(const std::string& name) override {
    return fs_.IsFile(Path(name)) ? fs_.Contents(Path(name)) : "(none)";
  }

 private:
  test_support::MemoryFileSystem fs_;
  // Takes this process's id, so that a refusal names the same holder as the real locks do and the
  // tests can expect getpid() from both.
  test_support::MemoryLocks locks_{fs_, getpid()};
};

enum class Kind { kPosix, kMemory };

// Each test gets a fixture of its own and with it a fresh backend, so no lock or file carries over
// from one test to the next.
class LocksTest : public testing::TestWithParam<Kind> {
 protected:
  LocksTest() {
    if (GetParam() == Kind::kPosix) {
      backend_ = std::make_unique<PosixBackend>();
    } else {
      backend_ = std::make_unique<MemoryBackend>();
    }
  }
  Locks& locks() { return backend_->locks(); }
  std::string Path(const std::string& name) const { return backend_->Path(name); }

  std::unique_ptr<Backend> backend_;
};

TEST_P(LocksTest, DirectoryIsRefusedToASecondUntilTheFirstLetsGo) {
  backend_->AddDir("tree");
  LockAttempt first = locks().TryLockDirectory(Path("tree"));
  ASSERT_EQ(first.outcome, Outcome::kLocked);
  ASSERT_NE(first.lock, nullptr);

  // The trailing "/" must lead to the same directory and so to the same lock. The refusal comes
  // although both attempts are made by one process: a lock belongs to its HeldLock, not to the
  // process.
  const LockAttempt second = locks().TryLockDirectory(Path("tree") + "/");
  EXPECT_EQ(second.outcome, Outcome::kInUse);
  EXPECT_EQ(second.lock, nullptr);
  EXPECT_EQ(second.holder, getpid());

  // Destroying the HeldLock is what releases the lock; `first` itself stays in scope.
  first.lock.reset();
  EXPECT_EQ(locks().TryLockDirectory(Path("tree")).outcome, Outcome::kLocked);
}

TEST_P(LocksTest, NamesAreMatchedCaseBlind) {
  backend_->AddDir("Tree");
  backend_->AddFile("Tree/Build.log", "");
  const LockAttempt dir = locks().TryLockDirectory(Path("tree"));
  ASSERT_EQ(dir.outcome, Outcome::kLocked);
  // "tree" and "TREE" both resolve to the one folder "Tree". If the spelling counted, this attempt
  // would find nothing to lock instead of a lock in use.
  EXPECT_EQ(locks().TryLockDirectory(Path("TREE")).outcome, Outcome::kInUse);
  const LockAttempt file = locks().TryLockFileToWrite(Path("TREE/BUILD.LOG"));
  ASSERT_EQ(file.outcome, Outcome::kLocked);
  EXPECT_EQ(locks().TryLockFileToWrite(Path("tree/build.log")).outcome, Outcome::kInUse);
}

TEST_P(LocksTest, FolderAndAFileInItAreLockedApart) {
  backend_->AddDir("tree");
  // The file does not exist yet, so this attempt also creates it inside the folder. The lock on it
  // must not count as a lock on the folder.
  const LockAttempt file = locks().TryLockFileToWrite(Path("tree/run.log"));
  ASSERT_EQ(file.outcome, Outcome::kLocked);
  EXPECT_EQ(locks().TryLockDirectory(Path("tree")).outcome, Outcome::kLocked);
}

TEST_P(LocksTest, FileToWriteIsMadeWhenMissingAndKeptWhenThere) {
  const LockAttempt made = locks().TryLockFileToWrite(Path("new.log"));
  EXPECT_EQ(made.outcome, Outcome::kLocked);
  // An empty text shows that the file was created; a missing one would give "(none)".
  EXPECT_EQ(backend_->Contents("new.log"), "");

  backend_->AddFile("old.log", "an earlier run\r\n");
  const LockAttempt kept = locks().TryLockFileToWrite(Path("old.log"));
  EXPECT_EQ(kept.outcome, Outcome::kLocked);
  // `kept` still holds the file here. The contents are compared after this attempt, so they must
  // have survived both the granted lock and the refused one.
  const LockAttempt refused = locks().TryLockFileToWrite(Path("old.log"));
  EXPECT_EQ(refused.outcome, Outcome::kInUse);
  EXPECT_EQ(refused.holder, getpid());
  EXPECT_EQ(backend_->Contents("old.log"), "an earlier run\r\n");
}

struct UnlockableCase {
  const char* name;
  bool directory;    // TryLockDirectory; otherwise TryLockFileToWrite
  const char* path;  // below the root: "dir" is a folder, "file" and "read-only" are files
};

// The paths name what the test below arranges; "none" is deliberately never made. The rows cover
// something missing, something of the wrong kind and a file closed to writing.
const UnlockableCase kUnlockable[] = {
    {"MissingDirectory", true, "none"},
    {"FileAsDirectory", true, "file"},
    {"FileInAMissingFolder", false, "none/x.log"},
    {"DirectoryAsFile", false, "dir"},
    {"ReadOnlyFile", false, "read-only"},
};

TEST_P(LocksTest, WhatCannotBeLockedIsNoRefusal) {
  backend_->AddDir("dir");
  backend_->AddFile("file", "data");
  backend_->AddFile("read-only", "kept", /*read_only=*/true);
  for (const UnlockableCase& c : kUnlockable) {
    SCOPED_TRACE(c.name);
    const LockAttempt attempt = c.directory ? locks().TryLockDirectory(Path(c.path))
                                            : locks().TryLockFileToWrite(Path(c.path));
    // Distinct from kInUse, so a caller can tell that nobody else holds the path.
    EXPECT_EQ(attempt.outcome, Outcome::kNotLockable);
    EXPECT_EQ(attempt.lock, nullptr);
  }
  // The failed attempts must leave no trace: the read-only file keeps its text, and neither the
  // missing folder nor the file in it is created.
  EXPECT_EQ(backend_->Contents("read-only"), "kept");
  EXPECT_EQ(backend_->Contents("none/x.log"), "(none)");
}

INSTANTIATE_TEST_SUITE_P(Locks, LocksTest, testing::Values(Kind::kPosix, Kind::kMemory),
                         [](const testing::TestParamInfo<Kind>& info) {
                           // The returned text becomes part of the test's name, so a failure shows
                           // which backend it came from.
                           return info.param == Kind::kPosix ? "Posix" : "Memory";
                         });

// A lock held by another process names that process, and goes with it.
TEST(PosixLocksTest, HolderInAnotherProcessIsNamedAndItsEndReleasesTheLock) {
  test_support::TempDir temp;
  PosixFileSystem fs;
  PosixLocks locks(fs);
  // The child reports on `locked` once it has tried both locks; the parent lets it go by closing
  // its end of `finish`.
  int locked[2], finish[2];
  ASSERT_EQ(pipe(locked), 0);
  ASSERT_EQ(pipe(finish), 0);
  // Nothing is locked before the fork, so the locks below belong to the child alone.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(locked[0]);
    // The child has to drop its own copy of this write end, or its read on `finish` would never
    // see the end.
    close(finish[1]);
    const LockAttempt dir = locks.TryLockDirectory(temp.path());
    const LockAttempt file = locks.TryLockFileToWrite(temp.Sub("run.log"));
    const char held = dir.lock && file.lock ? 'y' : 'n';
    if (write(locked[1], &held, 1) != 1) _exit(1);
    char ignored;
    // Waits here, holding both locks, until the parent closes `finish` or ends itself; read then
    // returns 0.
    while (read(finish[0], &ignored, 1) > 0) {
    }
    // _exit runs no destructors, so the child also leaves the parent's temporary folder alone.
    _exit(0);  // the locks are never released by hand
  }
  // With this copy closed, a child that dies early makes the read below return 0 instead of
  // blocking for good.
  close(locked[1]);
  close(finish[0]);
  char held = 0;
  // Blocks until the child has its locks; trying earlier could win them from it.
  ASSERT_EQ(read(locked[0], &held, 1), 1);
  EXPECT_EQ(held, 'y');

  const LockAttempt dir = locks.TryLockDirectory(temp.path());
  EXPECT_EQ(dir.outcome, Outcome::kInUse);
  EXPECT_EQ(dir.holder, child);
  const LockAttempt file = locks.TryLockFileToWrite(temp.Sub("run.log"));
  EXPECT_EQ(file.outcome, Outcome::kInUse);
  EXPECT_EQ(file.holder, child);

  close(finish[1]);
  int status = 0;
  // The locks go with the process, so the attempts below must wait until it has ended.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  const bool dir_free = locks.TryLockDirectory(temp.path()).outcome == Outcome::kLocked;
  const bool file_free = locks.TryLockFileToWrite(temp.Sub("run.log")).outcome == Outcome::kLocked;
  EXPECT_TRUE(dir_free);
  EXPECT_TRUE(file_free);
  close(locked[0]);
  test_support::ReportFault(
      test_support::fault_area::kConcurrentRuns, "a lock of a process that ends without letting go",
      "a child process locks a folder and a log file, then exits without releasing them",
      test_support::Held(dir.holder == child && file.holder == child,
                         "while it ran, both refused naming its process id") +
          ", " + test_support::Held(dir_free && file_free, "after its end both could be locked"));
}

struct HolderCase {
  const char* name;
  const char* proc_locks;
  long holder;
};

// Every row is asked for device fe:01 and inode 1234. In "AmongOthers" the first line is no FLOCK,
// the second has inode 1235 and the third device fd:01, which leaves process 14.
const HolderCase kHolders[] = {
    {"FlockOfTheFile", "1: FLOCK  ADVISORY  WRITE 4711 fe:01:1234 0 EOF\n", 4711},
    {"AmongOthers",
     "1: POSIX  ADVISORY  WRITE 11 fe:01:1234 0 EOF\n"
     "2: FLOCK  ADVISORY  WRITE 12 fe:01:1235 0 EOF\n"
     "3: FLOCK  ADVISORY  WRITE 13 fd:01:1234 0 EOF\n"
     "4: FLOCK  ADVISORY  WRITE 14 fe:01:1234 0 EOF\n",
     14},
    {"WaiterIsNoHolder", "1: -> FLOCK  ADVISORY  WRITE 21 fe:01:1234 0 EOF\n", 0},
    {"WideMinorNumber", "1: FLOCK  ADVISORY  WRITE 31 fe:101:1234 0 EOF\n", 0},
    {"HolderOutOfSight", "1: FLOCK  ADVISORY  WRITE 0 fe:01:1234 0 EOF\n", 0},
    {"NothingListed", "", 0},
};

TEST(FlockHolderTest, ReadsTheHolderOfTheFileFromProcLocks) {
  for (const HolderCase& c : kHolders) {
    SCOPED_TRACE(c.name);
    // The device numbers in the text are hexadecimal, the inode is decimal.
    EXPECT_EQ(FlockHolder(c.proc_locks, 0xfe, 0x01, 1234), c.holder);
  }
  // The line of "WideMinorNumber" does match when minor number 0x101 is asked for, so its 0 in the
  // table comes from the comparison and not from a line that could not be read.
  EXPECT_EQ(FlockHolder("1: FLOCK  ADVISORY  WRITE 31 fe:101:1234 0 EOF\n", 0xfe, 0x101, 1234), 31);
}

}  // namespace
}  // namespace platform
