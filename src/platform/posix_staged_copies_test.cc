// Copies staged ahead (StageCopies) against the copies made when they are
// asked for: whatever happens between the two, a copy gives what a copy made
// without staging gives, and no staged file is ever seen.
#include "platform/posix_staged_copies.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "platform/error_output.h"
#include "platform/posix_descriptor.h"
#include "platform/posix_file_system.h"
#include "support/fake_interruption.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "support/tmpfs_mount.h"

namespace platform {
namespace {

using Copies = std::vector<std::pair<std::string, std::string>>;

using test_support::ListDir;

void Make(const std::string& path, const std::string& contents, mode_t mode = 0644) {
  test_support::WriteFileWithMode(path, contents, mode);
}

std::string Contents(const std::string& path) { return test_support::ReadFile(path); }

mode_t Mode(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

// Every entry below `root`, hidden ones too, as "path mode contents" for a
// file, "path/" for a folder, "path -> target" for a link and "path special"
// for anything else, in order.
std::vector<std::string> Snapshot(const std::string& root) {
  std::vector<std::string> entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const std::string path = entry.path().string().substr(root.size());
    if (entry.is_symlink()) {
      entries.push_back(path + " -> " + std::filesystem::read_symlink(entry.path()).string());
    } else if (entry.is_directory()) {
      entries.push_back(path + "/");
    } else if (!entry.is_regular_file()) {
      entries.push_back(path + " special");
    } else {
      std::ostringstream file;
      file << path << " " << std::oct << Mode(entry.path()) << " " << Contents(entry.path());
      entries.push_back(file.str());
    }
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

// The unnamed files (made with O_TMPFILE, never linked) that this process
// holds in `dir`: /proc shows each as "DIR/#INODE (deleted)".
int UnnamedFilesIn(const std::string& dir) {
  int count = 0;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const std::string target = std::filesystem::read_symlink(fd.path(), error).string();
    if (target.rfind(dir + "/#", 0) == 0 && target.ends_with(" (deleted)")) ++count;
  }
  return count;
}

// How the names of a folder came into it: "made NAME" for a name made there,
// "moved NAME" for one renamed into it.
class FolderEvents {
 public:
  explicit FolderEvents(const std::string& dir) : queue_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    inotify_add_watch(queue_.get(), dir.c_str(), IN_CREATE | IN_MOVED_TO);
  }
  std::vector<std::string> Read() {
    std::vector<std::string> events;
    alignas(inotify_event) char buffer[65536];
    ssize_t n;
    while ((n = read(queue_.get(), buffer, sizeof buffer)) > 0) {
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        events.push_back(((event->mask & IN_CREATE) != 0 ? "made " : "moved ") +
                         std::string(event->name));
      }
    }
    return events;
  }

 private:
  Descriptor queue_;
};

class StagedCopiesTest : public testing::Test {
 protected:
  void SetUp() override { mask_ = umask(027); }
  void TearDown() override { umask(mask_); }
  std::string Path(const std::string& name) const { return temp_.Sub(name); }

  test_support::TempDir temp_;
  mode_t mask_ = 0;
};

TEST_F(StagedCopiesTest, StagedCopiesGiveTheBytesAndBitsOfPlainCopies) {
  std::string large;
  for (int i = 0; large.size() < 3 * 65536 + 17; ++i) large += std::to_string(i) + "\n";
  const struct {
    const char* name;
    std::string contents;
    mode_t mode;
    mode_t copied;  // through the umask 027
  } files[] = {
      {"EMPTY.KPU", "", 0644, 0640},
      {"Small.KPU", "unit", 0666, 0640},
      {"large.kpu", large, 0750, 0750},
      {"OWNER.KPU", "x", 0700, 0700},
  };
  for (const char* dir : {"src", "plain", "staged"}) std::filesystem::create_directory(Path(dir));
  Copies plain;
  Copies staged;
  for (const auto& file : files) {
    Make(Path("src/") + file.name, file.contents, file.mode);
    plain.emplace_back(Path("src/") + file.name, Path("plain/") + file.name);
    staged.emplace_back(Path("src/") + file.name, Path("staged/") + file.name);
  }
  PosixFileSystem plain_fs;
  for (const auto& [from, to] : plain) ASSERT_TRUE(plain_fs.CopyFile(from, to)) << from;
  FolderEvents events(Path("staged"));
  PosixFileSystem fs;
  fs.StageCopies(staged);
  fs.WaitForStaging();
  EXPECT_EQ(UnnamedFilesIn(Path("staged")), 4);
  EXPECT_TRUE(ListDir(Path("staged")).empty());
  for (const auto& [from, to] : staged) ASSERT_TRUE(fs.CopyFile(from, to)) << fs.LastError();
  EXPECT_EQ(Snapshot(Path("staged")), Snapshot(Path("plain")));
  for (const auto& file : files) {
    EXPECT_EQ(Contents(Path("staged/") + file.name), file.contents) << file.name;
    EXPECT_EQ(Mode(Path("staged/") + file.name), file.copied) << file.name;
  }
  // Each target came in under its own name: linked, not renamed from a
  // temporary file.
  EXPECT_EQ(events.Read(), (std::vector<std::string>{"made EMPTY.KPU", "made Small.KPU",
                                                     "made large.kpu", "made OWNER.KPU"}));
  EXPECT_EQ(UnnamedFilesIn(Path("staged")), 0);
}

// A list longer than the staging may hold, into two folders as the unit
// copies and those into the BIN folder go: the staging holds no more than
// its share ahead, and the copies, staged by either thread, come into place
// in the order of the list, each with the bytes of its source.
TEST_F(StagedCopiesTest, ALongListComesIntoPlaceInItsOrderWithItsBytes) {
  for (const char* dir : {"src", "lib", "bin"}) std::filesystem::create_directory(Path(dir));
  const size_t units = 2 * PosixCopyStager::kMostFiles + 9;
  Copies copies;
  std::vector<std::string> lib_events;
  std::vector<std::string> bin_events;
  for (size_t i = 0; i < units + 10; ++i) {
    const bool unit = i < units;
    const std::string name = (unit ? "U" : "B") + std::to_string(i) + (unit ? ".KPU" : ".DLL");
    // Sizes from none to some blocks, so that the threads finish out of turn.
    Make(Path("src/") + name, std::string((i * 7919) % (3 * 65536 + 1), char('a' + i % 26)));
    copies.emplace_back(Path("src/") + name, Path(unit ? "lib/" : "bin/") + name);
    (unit ? lib_events : bin_events).push_back("made " + name);
  }
  FolderEvents lib(Path("lib"));
  FolderEvents bin(Path("bin"));
  PosixFileSystem fs;
  fs.StageCopies(copies);
  fs.WaitForStaging();
  EXPECT_EQ(UnnamedFilesIn(Path("lib")), static_cast<int>(PosixCopyStager::kMostFiles));
  for (const auto& [from, to] : copies) ASSERT_TRUE(fs.CopyFile(from, to)) << fs.LastError();
  for (const auto& [from, to] : copies) EXPECT_EQ(Contents(to), Contents(from)) << to;
  EXPECT_EQ(lib.Read(), lib_events);
  EXPECT_EQ(bin.Read(), bin_events);
  EXPECT_EQ(UnnamedFilesIn(Path("lib")) + UnnamedFilesIn(Path("bin")), 0);
}

// Something changed before the staging (`before`) or between the staging
// and the copy (`after`), in a tree of src/UNIT.KPU ("unit", 0644) and an
// empty lib/; the copy is from src/UNIT.KPU to lib/UNIT.KPU.
struct ChangeCase {
  const char* name;
  std::function<void(const std::string& root)> before;
  std::function<void(const std::string& root, test_support::FakeInterruption& interruption)> after;
  bool staged;  // the copy was staged before the change
  bool linked;  // and the staged file came into place
};

void PrintTo(const ChangeCase& change, std::ostream* out) { *out << change.name; }

const auto kNothing = [](const std::string&) {};
const auto kNothingAfter = [](const std::string&, test_support::FakeInterruption&) {};

const ChangeCase kChanges[] = {
    {"NothingChanged", kNothing, kNothingAfter, true, true},
    {"SourceRewritten", kNothing,
     [](const std::string& root, auto&) { Make(root + "/src/UNIT.KPU", "UNIT"); }, true, false},
    {"SourceReplaced", kNothing,
     [](const std::string& root, auto&) {
       Make(root + "/src/other", "other unit");
       std::filesystem::rename(root + "/src/other", root + "/src/UNIT.KPU");
     },
     true, false},
    {"SourceRemoved", kNothing,
     [](const std::string& root, auto&) { std::filesystem::remove(root + "/src/UNIT.KPU"); }, true,
     false},
    {"SourceBitsChanged", kNothing,
     [](const std::string& root, auto&) { chmod((root + "/src/UNIT.KPU").c_str(), 0600); }, true,
     false},
    {"SourceMadeOnlyAfterTheStaging",
     [](const std::string& root) { std::filesystem::remove(root + "/src/UNIT.KPU"); },
     [](const std::string& root, auto&) { Make(root + "/src/UNIT.KPU", "late"); }, false, false},
    {"SourceAFifo",
     [](const std::string& root) {
       std::filesystem::remove(root + "/src/UNIT.KPU");
       mkfifo((root + "/src/UNIT.KPU").c_str(), 0644);
     },
     kNothingAfter, false, false},
    {"TargetMade", kNothing,
     [](const std::string& root, auto&) { Make(root + "/lib/UNIT.KPU", "old", 0600); }, true,
     false},
    {"TargetMadeInAnotherSpelling", kNothing,
     [](const std::string& root, auto&) { Make(root + "/lib/unit.kpu", "old", 0604); }, true,
     false},
    {"TargetMadeReadOnly", kNothing,
     [](const std::string& root, auto&) { Make(root + "/lib/UNIT.KPU", "old", 0444); }, true,
     false},
    {"TargetADanglingLink", kNothing,
     [](const std::string& root, auto&) {
       std::filesystem::create_symlink("nowhere", root + "/lib/UNIT.KPU");
     },
     true, false},
    {"TargetFolderReplaced", kNothing,
     [](const std::string& root, auto&) {
       std::filesystem::rename(root + "/lib", root + "/lib.old");
       std::filesystem::create_directory(root + "/lib");
     },
     true, false},
    {"Interrupted", kNothing,
     [](const std::string&, test_support::FakeInterruption& interruption) {
       interruption.signal = SIGTERM;
     },
     true, false},
};

class StagedCopyChangeTest : public StagedCopiesTest,
                             public testing::WithParamInterface<ChangeCase> {
 protected:
  struct Outcome {
    bool copied;
    std::string error;
    std::vector<std::string> tree;
    std::vector<std::string> events;  // of the copy in lib/
  };
  Outcome Copy(const std::string& root, bool stage) {
    std::filesystem::create_directories(root + "/src");
    std::filesystem::create_directories(root + "/lib");
    Make(root + "/src/UNIT.KPU", "unit");
    GetParam().before(root);
    test_support::FakeInterruption interruption;
    Outcome outcome;
    {
      PosixFileSystem fs(&interruption);
      if (stage) {
        fs.StageCopies({{root + "/src/UNIT.KPU", root + "/lib/UNIT.KPU"}});
        fs.WaitForStaging();
        EXPECT_EQ(UnnamedFilesIn(root + "/lib"), GetParam().staged ? 1 : 0);
      }
      GetParam().after(root, interruption);
      FolderEvents events(root + "/lib");
      outcome.copied = fs.CopyFile(root + "/src/UNIT.KPU", root + "/lib/UNIT.KPU");
      outcome.error = fs.LastError();
      outcome.events = events.Read();
      EXPECT_EQ(UnnamedFilesIn(root + "/lib"), 0);
    }
    outcome.tree = Snapshot(root);
    return outcome;
  }
};

TEST_P(StagedCopyChangeTest, TheCopyGivesWhatAPlainCopyGives) {
  const Outcome plain = Copy(Path("plain"), /*stage=*/false);
  const Outcome staged = Copy(Path("staged"), /*stage=*/true);
  EXPECT_EQ(staged.copied, plain.copied);
  EXPECT_EQ(staged.error, plain.error);
  EXPECT_EQ(staged.tree, plain.tree);
  EXPECT_EQ(staged.events == std::vector<std::string>{"made UNIT.KPU"}, GetParam().linked)
      << testing::PrintToString(staged.events);
}

INSTANTIATE_TEST_SUITE_P(Changes, StagedCopyChangeTest, testing::ValuesIn(kChanges),
                         [](const testing::TestParamInfo<ChangeCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(StagedCopiesTest, StagedFilesGoWhenTheCopiesGoAnotherWay) {
  std::filesystem::create_directory(Path("src"));
  std::filesystem::create_directory(Path("lib"));
  Make(Path("src/a"), "a");
  Make(Path("src/b"), "b");
  const Copies both = {{Path("src/a"), Path("lib/a")}, {Path("src/b"), Path("lib/b")}};
  {
    FolderEvents events(Path("lib"));
    PosixFileSystem fs;
    fs.StageCopies(both);
    fs.WaitForStaging();
    EXPECT_EQ(UnnamedFilesIn(Path("lib")), 2);
    // Another order than told: what was staged goes, and both are copied.
    ASSERT_TRUE(fs.CopyFile(Path("src/b"), Path("lib/b")));
    EXPECT_EQ(UnnamedFilesIn(Path("lib")), 0);
    ASSERT_TRUE(fs.CopyFile(Path("src/a"), Path("lib/a")));
    EXPECT_EQ(Contents(Path("lib/a")), "a");
    EXPECT_EQ(Contents(Path("lib/b")), "b");
    const std::vector<std::string> seen = events.Read();
    EXPECT_NE(std::find(seen.begin(), seen.end(), "moved a"), seen.end());
    EXPECT_NE(std::find(seen.begin(), seen.end(), "moved b"), seen.end());
    // A new list takes the place of the one before.
    fs.StageCopies(both);
    fs.WaitForStaging();
    fs.StageCopies({both[1]});
    fs.WaitForStaging();
    EXPECT_EQ(UnnamedFilesIn(Path("lib")), 1);
    // The same paths spelled otherwise are another copy.
    ASSERT_TRUE(fs.CopyFile(Path("src/B"), Path("lib/b")));
    EXPECT_EQ(UnnamedFilesIn(Path("lib")), 0);
    fs.StageCopies(both);
    fs.WaitForStaging();
  }  // and the file system goes with files staged
  EXPECT_EQ(UnnamedFilesIn(Path("lib")), 0);
  EXPECT_EQ(ListDir(Path("lib")), (std::vector<std::string>{"a", "b"}));
}

// Where /proc is not there, a staged file is linked from its descriptor where
// the kernel allows that, and otherwise the copy is made as usual: either way
// the copy is whole, with the source's bits. (In a child process with a mount
// namespace of its own; as root.)
TEST_F(StagedCopiesTest, WithoutProcAStagedFileIsLinkedFromItsDescriptorOrCopiedAsUsual) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may hide /proc";
  std::filesystem::create_directory(Path("src"));
  std::filesystem::create_directory(Path("lib"));
  Make(Path("src/UNIT.KPU"), "unit", 0640);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("none", "/proc", "tmpfs", 0, "size=4k") != 0) {
      _exit(2);
    }
    FolderEvents events(Path("lib"));
    bool copied = false;
    {
      PosixFileSystem fs;
      fs.StageCopies({{Path("src/UNIT.KPU"), Path("lib/UNIT.KPU")}});
      fs.WaitForStaging();
      copied = fs.CopyFile(Path("src/UNIT.KPU"), Path("lib/UNIT.KPU"));
    }
    const std::vector<std::string> seen = events.Read();
    const bool placed = std::find(seen.begin(), seen.end(), "moved UNIT.KPU") != seen.end() ||
                        std::find(seen.begin(), seen.end(), "made UNIT.KPU") != seen.end();
    _exit(copied && placed ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "no mount namespace to be had";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Contents(Path("lib/UNIT.KPU")), "unit");
  EXPECT_EQ(Mode(Path("lib/UNIT.KPU")), mode_t{0640});
  EXPECT_EQ(ListDir(Path("lib")), std::vector<std::string>{"UNIT.KPU"});
}

// Fills the file system of `dir` up to the last block.
void Fill(const std::string& dir) {
  const std::string filler = dir + "/filler";
  Descriptor fd(open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  struct statvfs fs {};
  statvfs(dir.c_str(), &fs);
  off_t size = static_cast<off_t>(fs.f_bavail * fs.f_frsize);
  while (size > 0 && posix_fallocate(fd.get(), 0, size) != 0) size -= 4096;
}

// Staging never takes the space a copy needs: on a nearly full disk nothing
// is staged, and a copy that runs short of space while files are staged is
// made again without them.
TEST_F(StagedCopiesTest, StagingNeverTakesTheSpaceOfACopy) {
  std::filesystem::create_directory(Path("src"));
  Copies copies;
  for (int i = 0; i < 5; ++i) {
    const std::string name = "U" + std::to_string(i) + ".KPU";
    Make(Path("src/") + name, std::string(1 << 20, static_cast<char>('a' + i)));
    copies.emplace_back(Path("src/") + name, Path("disk/") + name);
  }
  {
    const test_support::TmpfsMount small(Path("disk"), "size=4m");
    if (!small.mounted()) GTEST_SKIP() << small.why_not();
    PosixFileSystem fs;
    fs.StageCopies(copies);
    fs.WaitForStaging();
    EXPECT_EQ(UnnamedFilesIn(Path("disk")), 0);
    ASSERT_TRUE(fs.CopyFile(copies[0].first, copies[0].second)) << fs.LastError();
  }
  // Room for a few staged files beside the space the rule keeps free.
  const test_support::TmpfsMount disk(Path("disk"), "size=80m");
  ASSERT_TRUE(disk.mounted()) << disk.why_not();
  PosixFileSystem fs;
  fs.StageCopies(copies);
  fs.WaitForStaging();
  ASSERT_GT(UnnamedFilesIn(Path("disk")), 0);
  Fill(Path("disk"));
  // Changed and grown, so that its staged file is dropped and the copy is
  // made anew, in more space than that file held: the other staged files
  // hold the rest.
  const std::string grown(2 << 20, 'z');
  Make(copies[0].first, grown);
  ASSERT_TRUE(fs.CopyFile(copies[0].first, copies[0].second)) << fs.LastError();
  EXPECT_EQ(Contents(copies[0].second), grown);
  EXPECT_EQ(UnnamedFilesIn(Path("disk")), 0);
}

}  // namespace
}  // namespace platform
