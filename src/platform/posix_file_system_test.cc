// What only the real file system can show: permission bits, owners, links and
// a write that fails part way.
#include "platform/posix_file_system.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/error_output.h"
#include "support/fault_report.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "support/tmpfs_mount.h"

namespace platform {
namespace {

using test_support::Held;
using test_support::ReportFault;
namespace fault_area = test_support::fault_area;

// The tests run a PosixFileSystem on a temporary directory and check what it did through plain
// POSIX calls and std::filesystem, so a wrong answer of the class cannot hide itself. Tests of
// this fixture start with a new directory and a new file system object, which carries the last
// error and the file held for appending from one call to the next. Listing the whole directory
// after an operation shows at once that nothing is missing and that no temporary file stayed
// behind. Two helpers make an operation fail part way: a process-wide file size limit and an
// interruption that counts its questions.
class PosixFileSystemTest : public testing::Test {
 protected:
  std::string Path(const std::string& name) const { return temp_.path() + "/" + name; }
  // The stream is a temporary, so the contents are written and the file closed before chmod runs.
  // This lets a file made with 0444 still get its contents, and chmod, unlike the creation, is not
  // narrowed by the umask.
  void Make(const std::string& name, const std::string& contents, mode_t mode = 0644) {
    std::ofstream(Path(name), std::ios::binary) << contents;
    chmod(Path(name).c_str(), mode);
  }
  std::string Contents(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
  }
  // The mask keeps the set-id and sticky bits beside the permissions and drops the file type. A
  // missing file leaves `st` zeroed and gives 0, which matches none of the modes the tests expect.
  mode_t Mode(const std::string& name) const {
    struct stat st {};
    stat(Path(name).c_str(), &st);
    return st.st_mode & 07777;
  }
  // Lists entries of any kind, links included, but does not go down into subdirectories. The order
  // of a directory iterator is unspecified, so the names are sorted to compare with a fixed list.
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(temp_.path())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // Declared before fs_ and so destroyed after it: a file that fs_ still holds open for appending
  // is closed before the directory object goes.
  test_support::TempDir temp_;
  PosixFileSystem fs_;
};

TEST_F(PosixFileSystemTest, ReplaceFileKeepsThePermissionBits) {
  Make("project.kpr", "old", 0640);
  // The path is spelt in other case than the entry. Taken literally, it would not lead to
  // project.kpr, and the old contents or a second name would show below.
  ASSERT_TRUE(fs_.ReplaceFile(Path("PROJECT.KPR"), "new"));
  EXPECT_EQ(Contents("project.kpr"), "new");
  EXPECT_EQ(Mode("project.kpr"), mode_t{0640});
  EXPECT_EQ(Names(), std::vector<std::string>{"project.kpr"});
}

TEST_F(PosixFileSystemTest, ReplaceFileKeepsOwnerAndGroupWhereItMaySetThem) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another owner";
  Make("project.kpr", "old");
  ASSERT_EQ(chown(Path("project.kpr").c_str(), 4321, 8765), 0);
  // The mode is set after the owner because Linux clears the set-user-id bit of an executable file
  // when its owner changes, for root too. In the other order the test would start without the bit
  // it wants to see kept.
  ASSERT_EQ(chmod(Path("project.kpr").c_str(), 04750), 0);
  ASSERT_TRUE(fs_.ReplaceFile(Path("project.kpr"), "new"));
  struct stat st {};
  ASSERT_EQ(stat(Path("project.kpr").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, uid_t{4321});
  EXPECT_EQ(st.st_gid, gid_t{8765});
  EXPECT_EQ(st.st_mode & 07777, mode_t{04750});  // the set-id bit survives the owner change
  EXPECT_EQ(Contents("project.kpr"), "new");
}

TEST_F(PosixFileSystemTest, ReplaceFileThroughALinkKeepsTheLink) {
  std::filesystem::create_directory(Path("real"));
  Make("real/orvel.ini", "old", 0600);
  // The link's text is relative, so it is read from the directory that holds the link and not from
  // the current one.
  std::filesystem::create_symlink("real/orvel.ini", Path("orvel.ini"));
  ASSERT_TRUE(fs_.ReplaceFile(Path("ORVEL.INI"), "new"));
  // A rename onto the link's own path would put a plain file in place of the link and leave
  // real/orvel.ini old. The new contents must therefore reach the file behind it, with that file's
  // mode.
  EXPECT_TRUE(std::filesystem::is_symlink(Path("orvel.ini")));
  EXPECT_EQ(std::filesystem::read_symlink(Path("orvel.ini")), "real/orvel.ini");
  EXPECT_EQ(Contents("real/orvel.ini"), "new");
  EXPECT_EQ(Mode("real/orvel.ini"), mode_t{0600});
  EXPECT_EQ(Names(), (std::vector<std::string>{"orvel.ini", "real"}));
}

TEST_F(PosixFileSystemTest, ReplaceFileThroughADanglingLinkFails) {
  std::filesystem::create_symlink("nowhere", Path("orvel.ini"));
  EXPECT_FALSE(fs_.ReplaceFile(Path("orvel.ini"), "new"));
  // Neither is the link replaced by a file nor its target "nowhere" created.
  EXPECT_EQ(Names(), std::vector<std::string>{"orvel.ini"});
}

// A file size limit makes the write fail part way, as a full disk would.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    // By default SIGXFSZ ends the process. Ignored, it lets the write past the limit fail with
    // EFBIG, which the code under test can report. It has to be ignored before the limit is
    // lowered.
    previous_handler_ = signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit limit = previous_;
    // Only the soft limit goes down. The hard limit stays as it was, so the destructor can raise
    // the soft one again without privileges.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  // Undoes the constructor in reverse order, so that the signal is still ignored for as long as
  // the low limit holds.
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &previous_);
    signal(SIGXFSZ, previous_handler_);
  }

 private:
  rlimit previous_{};
  sighandler_t previous_handler_;
};

TEST_F(PosixFileSystemTest, FailedReplaceLeavesTheOriginalAndNoTemporary) {
  Make("project.kpr", "original contents", 0644);
  const std::string big(64 * 1024, 'x');
  {
    // The limit applies to whatever file the process writes, test output included, so it lives
    // only in this inner scope. Of the 65536 bytes at most 4096 fit, so the failure comes after
    // some data may already be written.
    FileSizeLimit limit(4096);
    EXPECT_FALSE(fs_.ReplaceFile(Path("project.kpr"), big));
  }
  EXPECT_EQ(Contents("project.kpr"), "original contents");
  EXPECT_EQ(Names(), std::vector<std::string>{"project.kpr"});
  ReportFault(fault_area::kTemporaryFiles, "a rewrite that fails part way",
              "ReplaceFile of 64 KiB under a file size limit (RLIMIT_FSIZE) of 4 KiB",
              "\"" + fs_.LastError() + "\", " +
                  Held(Contents("project.kpr") == "original contents", "the original kept") + ", " +
                  Held(Names() == std::vector<std::string>{"project.kpr"}, "no temporary file"));
}

TEST_F(PosixFileSystemTest, FailedCopyLeavesTheOldTargetAndNoTemporary) {
  Make("big", std::string(64 * 1024, 'x'));
  Make("target", "old");
  {
    // The target exists beforehand, so a copy written straight into it would already have
    // destroyed "old" by the time the limit stops it.
    FileSizeLimit limit(4096);
    EXPECT_FALSE(fs_.CopyFile(Path("big"), Path("target")));
  }
  EXPECT_EQ(Contents("target"), "old");
  EXPECT_EQ(Names(), (std::vector<std::string>{"big", "target"}));
  ReportFault(fault_area::kTemporaryFiles, "a copy that fails part way",
              "CopyFile of 64 KiB under a file size limit (RLIMIT_FSIZE) of 4 KiB",
              "\"" + fs_.LastError() + "\", " +
                  Held(Contents("target") == "old", "the old target kept") + ", " +
                  Held(Names() == std::vector<std::string>{"big", "target"}, "no temporary file"));
}

// Interrupted from its n-th question on, as a signal that comes while the
// copy is under way.
class InterruptionAfter : public Interruption {
 public:
  explicit InterruptionAfter(int questions) : left_(questions) {}
  // Counts down before it compares, so the first n questions get 0 and later ones SIGTERM. With n
  // = 1 the first leaves 0 and answers 0, the second leaves -1 and answers SIGTERM. The counter is
  // mutable because Signal is const.
  int Signal() const override { return --left_ < 0 ? SIGTERM : 0; }

 private:
  mutable int left_;
};

TEST_F(PosixFileSystemTest, AnInterruptedCopyLeavesTheOldTargetAndNoTemporary) {
  ReportFault(fault_area::kTemporaryFiles, "a copy interrupted part way (injected interruption)",
              "CopyFile of 256 KiB with an interruption that says SIGTERM before the first block, "
              "after one and after three");
  Make("big", std::string(4 * 65536, 'x'));
  Make("target", "old");
  for (int questions : {0, 1, 3}) {  // before the first block, after one, after three
    SCOPED_TRACE(questions);
    // The file system keeps only a pointer to the interruption, so the interruption is declared
    // first and outlives it. Each round needs a new pair, since a used counter does not start
    // again.
    const InterruptionAfter interruption(questions);
    PosixFileSystem fs(&interruption);
    EXPECT_FALSE(fs.CopyFile(Path("big"), Path("target")));
    EXPECT_EQ(fs.LastError(), SystemReason(EINTR));
    EXPECT_EQ(Contents("target"), "old");
    EXPECT_EQ(Names(), (std::vector<std::string>{"big", "target"}));
    test_support::ReportObserved(
        "after " + std::to_string(questions) + ": \"" + fs.LastError() + "\", " +
        Held(Contents("target") == "old" && Names() == std::vector<std::string>{"big", "target"},
             "old target, no temporary file"));
  }
  // Questions one to six are answered with 0, so a copy that succeeds here cannot have met the
  // interruption, while the rounds above stop the same copy after fewer questions.
  const InterruptionAfter late(6);  // asked once per block and once at the end
  PosixFileSystem fs(&late);
  EXPECT_TRUE(fs.CopyFile(Path("big"), Path("target")));
  EXPECT_EQ(Contents("target"), Contents("big"));
}

TEST_F(PosixFileSystemTest, CopyGivesANewTargetTheSourceBitsAndKeepsAnOldTargetsBits) {
  Make("source", "data", 0750);
  Make("old", "old", 0600);
  // A fixed umask makes the result independent of the caller's: 022 takes nothing from 0750,
  // whereas 077 could turn it into 0700. The old value is put back after the copies, as the umask
  // belongs to the whole process.
  const mode_t mask = umask(022);
  ASSERT_TRUE(fs_.CopyFile(Path("source"), Path("new")));
  ASSERT_TRUE(fs_.CopyFile(Path("source"), Path("old")));
  umask(mask);
  EXPECT_EQ(Mode("new"), mode_t{0750});
  EXPECT_EQ(Mode("old"), mode_t{0600});
  EXPECT_EQ(Contents("old"), "data");
}

// The kernel copies a plain file; what it cannot copy, a file that tells its
// size as 0 and has contents all the same, is read and written.
TEST_F(PosixFileSystemTest, CopyGivesTheWholeContentsOfLargeAndOfSizelessFiles) {
  std::string large;
  // Running numbers make the blocks differ, so a block that is lost, repeated or swapped changes
  // the text. At least 196625 bytes are made, which is more than three blocks of 65536.
  for (int i = 0; large.size() < 3 * 65536 + 17; ++i) large += std::to_string(i) + "\n";
  Make("large", large);
  ASSERT_TRUE(fs_.CopyFile(Path("large"), Path("large copy")));
  EXPECT_EQ(Contents("large copy"), large);
  ASSERT_TRUE(fs_.CopyFile("/proc/self/cmdline", Path("cmdline")));
  // The command line depends on how the test was started, so only its presence is checked.
  EXPECT_FALSE(Contents("cmdline").empty());
}

TEST_F(PosixFileSystemTest, WhatIsNoRegularFileIsNeitherReadNorCopiedAndNothingWaits) {
  ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0644), 0);
  // The two entries would hang in different ways: opening a FIFO for reading waits for a writer,
  // and reading /dev/zero never comes to an end. The link also shows that the target's type counts
  // and not the link's own.
  std::filesystem::create_symlink("/dev/zero", Path("zero"));
  for (const char* name : {"pipe", "zero"}) {
    SCOPED_TRACE(name);
    std::string contents;
    EXPECT_FALSE(fs_.ReadFile(Path(name), /*for_writing=*/false, &contents));
    EXPECT_EQ(fs_.LastError(), "Not a regular file");
    EXPECT_FALSE(fs_.CopyFile(Path(name), Path("copy")));
    EXPECT_EQ(fs_.LastError(), "Not a regular file");
    EXPECT_FALSE(fs_.ReplaceFile(Path(name), "new"));
    EXPECT_EQ(fs_.LastError(), "Not a regular file");
  }
  DirEntry entry;
  ASSERT_TRUE(fs_.Stat(Path("zero"), &entry));
  EXPECT_TRUE(entry.special);
  EXPECT_EQ(Names(), (std::vector<std::string>{"pipe", "zero"}));
  ReportFault(
      fault_area::kNonRegularFiles, "a FIFO or a link to /dev/zero read, copied or replaced",
      "ReadFile, CopyFile and ReplaceFile on a FIFO without a writer and on a link to "
      "/dev/zero, in the test's own thread",
      "refused, the last with \"" + fs_.LastError() +
          "\" (the test went on, so nothing "
          "waited), " +
          Held(Names() == std::vector<std::string>{"pipe", "zero"}, "nothing made beside them"));
}

TEST_F(PosixFileSystemTest, ReplaceFileKeepsExtendedAttributes) {
  Make("project.kpr", "old");
  const std::string value = "kept";
  if (setxattr(Path("project.kpr").c_str(), "user.qxorvel", value.data(), value.size(), 0) != 0) {
    GTEST_SKIP() << "no user attributes here: " << std::strerror(errno);
  }
  ASSERT_TRUE(fs_.ReplaceFile(Path("project.kpr"), "new")) << fs_.LastError();
  // getxattr adds no terminator and returns the bare length, here 4. The zeroed buffer ends the
  // string for the comparison below.
  char got[64] = {};
  EXPECT_EQ(getxattr(Path("project.kpr").c_str(), "user.qxorvel", got, sizeof got),
            ssize_t(value.size()));
  EXPECT_EQ(std::string(got), value);
  EXPECT_EQ(Contents("project.kpr"), "new");
}

TEST_F(PosixFileSystemTest, ReplaceFileRewritesAHardLinkedFileInPlace) {
  // The old text is longer than the new one on purpose: rewriting in place without cutting the
  // file would leave "newonger old text".
  Make("project.kpr", "a longer old text");
  ASSERT_EQ(link(Path("project.kpr").c_str(), Path("other.kpr").c_str()), 0);
  struct stat before {};
  ASSERT_EQ(stat(Path("project.kpr").c_str(), &before), 0);
  ASSERT_TRUE(fs_.ReplaceFile(Path("project.kpr"), "new")) << fs_.LastError();
  EXPECT_EQ(Contents("project.kpr"), "new");
  EXPECT_EQ(Contents("other.kpr"), "new");
  struct stat after {};
  ASSERT_EQ(stat(Path("other.kpr").c_str(), &after), 0);
  // The same inode shows that the file itself was rewritten. A new file renamed over project.kpr
  // would have left other.kpr with the old text.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(Names(), (std::vector<std::string>{"other.kpr", "project.kpr"}));
}

TEST_F(PosixFileSystemTest, ReadOnlyIsTheOwnerWriteBit) {
  Make("group-writable", "x", 0464);  // the owner's bit decides, even for root
  Make("owner-writable", "x", 0200);
  DirEntry entry;
  ASSERT_TRUE(fs_.Stat(Path("group-writable"), &entry));
  EXPECT_EQ(entry.attributes, unsigned{kReadOnly});
  // Root could open this file for writing whatever its bits say, so the refusal has to come from a
  // look at the owner's bit, not from the open alone.
  EXPECT_FALSE(fs_.WriteFile(Path("group-writable"), "y"));
  ASSERT_TRUE(fs_.Stat(Path("owner-writable"), &entry));
  EXPECT_EQ(entry.attributes, 0u);
  EXPECT_EQ(Contents("group-writable"), "x");
}

TEST_F(PosixFileSystemTest, DeleteFileRemovesALinkToAFileButNotALinkToADirectory) {
  Make("file", "x");
  std::filesystem::create_directory(Path("dir"));
  std::filesystem::create_symlink("file", Path("file-link"));
  std::filesystem::create_symlink("dir", Path("dir-link"));
  EXPECT_TRUE(fs_.DeleteFile(Path("file-link")));
  EXPECT_FALSE(fs_.DeleteFile(Path("dir-link")));
  EXPECT_EQ(Names(), (std::vector<std::string>{"dir", "dir-link", "file"}));
}

// A clean judges every kind of entry as DeleteFile judges it: a link by
// what it leads to, other entries by their own bits.
TEST_F(PosixFileSystemTest, DeleteFilesInJudgesEachKindOfEntryAsDeleteFile) {
  ASSERT_EQ(mkdir(Path("out").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(Path("out/sub").c_str(), 0755), 0);
  Make("file", "x");
  Make("read-only", "x", 0444);
  Make("out/plain", "x");
  Make("out/read-only", "x", 0444);
  ASSERT_EQ(mkfifo(Path("out/fifo").c_str(), 0644), 0);
  ASSERT_EQ(mkfifo(Path("out/read-only-fifo").c_str(), 0444), 0);
  for (const char* link : {"file", "read-only", "sub", "nowhere"}) {
    // `link` is a char pointer, so one side is made a std::string to compare text and not
    // addresses. Only "sub" leads to an entry inside out; the other targets lie beside it, where
    // the clean has no business.
    std::filesystem::create_symlink(Path(link == std::string("sub") ? "out/sub" : link),
                                    Path(std::string("out/link-to-") + link));
  }
  std::vector<std::string> kept;
  // The names stand in sorted order because `kept` is compared element by element with a directory
  // listing after the clean.
  for (const char* name : {"fifo", "link-to-file", "link-to-nowhere", "link-to-read-only",
                           "link-to-sub", "plain", "read-only", "read-only-fifo", "sub"}) {
    DirEntry entry;
    // Stat foretells the outcome before anything is deleted: what it calls a directory or
    // read-only must be exactly what the clean leaves. The two views of an entry thus have to
    // change together.
    ASSERT_TRUE(fs_.Stat(Path("out/") + name, &entry)) << name;
    if (entry.is_directory() || (entry.attributes & kReadOnly) != 0) kept.push_back(name);
  }
  EXPECT_EQ(kept, (std::vector<std::string>{"link-to-read-only", "link-to-sub", "read-only",
                                            "read-only-fifo", "sub"}));
  fs_.DeleteFilesIn(Path("out"), [] { return false; });
  EXPECT_EQ(test_support::ListDir(Path("out")), kept);
  // The clean removed link-to-file itself and did not follow it to the file outside the directory.
  EXPECT_EQ(Contents("file"), "x");
}

TEST_F(PosixFileSystemTest, DanglingLinkExistsAsAnEntry) {
  std::filesystem::create_symlink("nowhere", Path("dangling"));
  // A plain stat fails for a dangling link because it follows it. The entry must be found all the
  // same, here in another spelling, or a caller could not see or delete it.
  EXPECT_TRUE(fs_.Exists(Path("DANGLING")));
  DirEntry entry;
  ASSERT_TRUE(fs_.Stat(Path("dangling"), &entry));
  EXPECT_TRUE(entry.symlink);
  EXPECT_FALSE(entry.is_directory());
  EXPECT_TRUE(fs_.DeleteFile(Path("dangling")));
  EXPECT_TRUE(Names().empty());
}

// A FIFO without a reader would hold an open for writing for ever; a device
// would take the data somewhere else. Neither is written.
TEST_F(PosixFileSystemTest, WritesRefuseWhatIsNoRegularFileWithoutWaiting) {
  ASSERT_EQ(mkfifo(Path("fifo.log").c_str(), 0644), 0);
  const struct {
    const char* name;
    std::string path;
  } entries[] = {{"fifo", Path("FIFO.LOG")}, {"device", "/dev/null"}};
  for (const auto& entry : entries) {
    EXPECT_FALSE(fs_.WriteFile(entry.path, "x")) << entry.name;
    EXPECT_EQ(fs_.LastError(), "Not a regular file") << entry.name;
    EXPECT_FALSE(fs_.AppendFile(entry.path, "x")) << entry.name;
    EXPECT_EQ(fs_.LastError(), "Not a regular file") << entry.name;
  }
  struct stat st {};
  // lstat looks at the entry itself, so a plain file put in place of the FIFO would show here.
  ASSERT_EQ(lstat(Path("fifo.log").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  ReportFault(fault_area::kNonRegularFiles, "a FIFO or a device written or appended to",
              "WriteFile and AppendFile on a FIFO without a reader and on /dev/null",
              "refused, the last with \"" + fs_.LastError() + "\", " +
                  Held(S_ISFIFO(st.st_mode), "the FIFO still a FIFO"));
}

// A clean holds none of the files it deletes: a child started afterwards
// inherits no descriptor of them.
TEST_F(PosixFileSystemTest, NoDescriptorOfACleanedFileIsLeftForAChildToInherit) {
  ASSERT_EQ(mkdir(Path("out").c_str(), 0755), 0);
  for (int i = 0; i < 300; ++i) Make("out/f" + std::to_string(i), std::string(5000, 'x'));
  fs_.DeleteFilesIn(Path("out"), [] { return false; });
  std::vector<std::string> inherited;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    // The error_code form does not throw if a descriptor's link cannot be read; the target is then
    // empty and matches nothing. For a deleted file Linux appends a note to the path, which is why
    // only the beginning is compared.
    const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    if (target.rfind(Path("out/"), 0) == 0) inherited.push_back(target);
  }
  // The message is evaluated only when the expectation fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(inherited.empty()) << inherited.size() << " held, such as " << inherited.front();
  EXPECT_TRUE(test_support::ListDir(Path("out")).empty());
}

// The space of the files of a clean is back when the clean returns: what
// comes after it on a nearly full disk may need that space.
TEST_F(PosixFileSystemTest, ACleanOnANearlyFullDiskGivesTheSpaceBackAtOnce) {
  // The 40 files of 50000 bytes take about 2 MB, roughly half of this file system, so they fit
  // while their release is plain to see in the free blocks.
  const test_support::TmpfsMount small(Path("small"), "size=4m");
  if (!small.mounted()) GTEST_SKIP() << small.why_not();
  for (int i = 0; i < 40; ++i) Make("small/f" + std::to_string(i), std::string(50000, 'x'));
  struct statvfs before {};
  ASSERT_EQ(statvfs(Path("small").c_str(), &before), 0);
  fs_.DeleteFilesIn(Path("small"), [] { return false; });
  struct statvfs after {};
  ASSERT_EQ(statvfs(Path("small").c_str(), &after), 0);
  EXPECT_TRUE(test_support::ListDir(Path("small")).empty());
  // f_bavail counts blocks of f_frsize bytes, hence the product. Files take whole blocks, so what
  // comes back is at least the 2000000 bytes of their contents.
  EXPECT_GE((after.f_bavail - before.f_bavail) * after.f_frsize, 40u * 50000u);
}

// Appends to one path go where an open of the path would take them at that
// moment, whatever happened to the file between two appends.
TEST_F(PosixFileSystemTest, EachAppendReachesTheFileThePathLeadsToThen) {
  const std::string log = Path("BUILD.LOG");
  ASSERT_TRUE(fs_.WriteFile(log, ""));
  // This first append gives fs_ a file to hold open, and the steps below then change what the path
  // leads to behind its back.
  ASSERT_TRUE(fs_.AppendFile(log, "1"));
  // Each change runs just before one append. An ASSERT inside a lambda returns from that lambda
  // only, so the loop goes on after a failed change.
  const struct {
    const char* what;
    std::function<void()> change;
    bool appended;
    const char* log_holds;  // afterwards
  } steps[] = {
      {"nothing changed", [] {}, true, "12"},
      {"another file renamed over it",
       [&] {
         Make("other", "o");
         ASSERT_EQ(rename(Path("other").c_str(), log.c_str()), 0);
       },
       true, "o3"},
      {"removed", [&] { ASSERT_EQ(unlink(log.c_str()), 0); }, true, "4"},
      {"made read-only", [&] { chmod(log.c_str(), 0444); }, false, "4"},
      {"writable again", [&] { chmod(log.c_str(), 0644); }, true, "46"},
      {"a FIFO in its place",
       [&] {
         ASSERT_EQ(rename(log.c_str(), Path("kept").c_str()), 0);
         ASSERT_EQ(mkfifo(log.c_str(), 0644), 0);
       },
       false, ""},
  };
  // The digit moves on with every append, refused ones too, so the contents tell which appends
  // arrived: '5' is refused while the file is read-only, and "4" becomes "46".
  char record = '2';
  for (const auto& step : steps) {
    step.change();
    EXPECT_EQ(fs_.AppendFile(log, std::string(1, record++)), step.appended) << step.what;
    // An empty expectation means that the log is not read: it is a FIFO by then, and opening it
    // would wait for a writer.
    if (*step.log_holds != '\0') {
      EXPECT_EQ(Contents("BUILD.LOG"), step.log_holds) << step.what;
    }
  }
  // The file that was open for appending now bears this name. Without '7' in it, the last append
  // did not slip through the old descriptor.
  EXPECT_EQ(Contents("kept"), "46");
}

TEST_F(PosixFileSystemTest, RelativePathsUseTheCurrentDirectory) {
  // The current directory belongs to the whole process, so it is saved here and restored at the
  // end for the tests that follow.
  const std::string previous = std::filesystem::current_path();
  std::filesystem::create_directory(Path("Sub"));
  Make("Sub/File.txt", "x");
  ASSERT_EQ(chdir(temp_.path().c_str()), 0);
  // The result takes the spelling on the disk but stays relative, while FullPath below makes the
  // path absolute and folds "sub/.." away, even though x does not exist.
  EXPECT_EQ(fs_.Resolve("sub/file.TXT"), "Sub/File.txt");
  EXPECT_EQ(fs_.FullPath("sub/../x"), temp_.path() + "/x");
  // The directory holds only Sub, so zero matches show that kAnyFile does not bring in
  // directories.
  EXPECT_EQ(fs_.Search("*.*", kAnyFile).size(), 0u);
  EXPECT_EQ(fs_.Search("sub/*.*", kAnyFile).size(), 1u);
  ASSERT_EQ(chdir(previous.c_str()), 0);
}

}  // namespace
}  // namespace platform
