// The real kprinstaller against what a file system really does to it: files
// that are not regular, a full disk, no free inodes, folders that refuse a new
// file, paths longer than the system's limit, extended attributes, hard links
// and links that lead out of the samples folder. Faults that need root (a
// mount, another user) are skipped with a message when the tests do not run
// as root.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "installer_run.h"
#include "support/fault_report.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"
#include "support/tmpfs_mount.h"

namespace installer_test {
namespace {

using test_support::Ending;
using test_support::Held;
using test_support::PipedOptions;
using test_support::PipedResult;
using test_support::ReadFile;
using test_support::ReportFault;
using test_support::ReportObserved;
using test_support::Stderr;
using test_support::WriteFile;
using test_support::WriteFileWithMode;
using Strings = std::vector<std::string>;
namespace fault_area = test_support::fault_area;

// The user the tests hand the program to when root's privileges would hide
// a refusal.
constexpr int kNobody = 65534;
// Owner of the file in the sticky folder case. It must differ from kNobody, since the owner of a
// file may replace it even in a sticky folder.
constexpr int kSomeoneElse = 65533;

// Splits at line breaks. A break at the very end adds no empty entry, while an empty line in the
// middle is kept: "a\n\nb\n" gives "a", "" and "b". Whole lists can thus be compared, and one
// unexpected line on standard error fails the test.
Strings Lines(const std::string& text) {
  Strings lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The form in which the program reports a file it left alone; `reason` is either the system's
// error text or the program's own words.
std::string NotUpdated(const std::string& path, const std::string& reason) {
  return "kprinstaller: " + path + ": not updated: " + reason;
}

bool EndsWith(const std::string& text, const std::string& tail) {
  // The size is compared first so that the subtraction cannot wrap around when `text` is the
  // shorter one.
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Writes into `path` until the file system has no space left.
void FillData(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << std::strerror(errno);
  const std::string block(4096, 'f');
  // A short write near the end still counts as progress; the next one then fails and ends the
  // loop. errno is looked at straight after that, before another call can change it.
  while (write(fd, block.data(), block.size()) > 0) {
  }
  EXPECT_EQ(errno, ENOSPC);
  close(fd);
}

// Makes empty files in `dir` until the file system has no inode left.
void FillInodes(const std::string& dir) {
  // The loop has no bound of its own and relies on the small inode limit of the mount. O_EXCL
  // makes sure that a successful open has made a new file. Each one is closed at once, because
  // otherwise the limit on open descriptors could be met before the last inode is used.
  for (int i = 0;; ++i) {
    const std::string path = dir + "/inode" + std::to_string(i);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
      EXPECT_EQ(errno, ENOSPC);
      return;
    }
    close(fd);
  }
}

class KprinstallerSafetyTest : public testing::Test {
 protected:
  std::string Inst() const { return tmp_.Sub("inst"); }
  std::string Samples() const { return tmp_.Sub("samples"); }
  std::string Sample(const std::string& name) const { return Samples() + "/" + name; }

  // The tests start from a settings file at the top of the installation. The search test replaces
  // it with special files, and the hard link test on a full disk overwrites it with a longer one.
  void SetUp() override { WriteFile(Inst() + "/ORVEL.INI", kSettings); }

  // The whole dialogue: the installation, the samples, Enter at the end. A
  // run that hangs is ended by the guard and fails the test.
  PipedResult Run(PipedOptions options = {}) {
    // This overwrites a timeout set by the caller. The report on project files that are no regular
    // files names the same 20 seconds, so the two must be changed together.
    options.timeout_seconds = 20;
    PipedResult result = RunPiped(Inst() + "\n" + Samples() + "\n\n", options);
    EXPECT_FALSE(result.timed_out) << "the run hung";
    return result;
  }

  // Runs as another user, whom the temporary folder lets in. The program runs
  // from a copy in that folder: the build folder may lie where the other user
  // cannot reach it.
  PipedResult RunAs(int uid) {
    // Another user needs search permission on this folder to reach both the program's copy and the
    // trees below it. The copy lies beside the samples folder, not in it, so it cannot appear in
    // the checks of that folder's names.
    EXPECT_EQ(chmod(tmp_.path().c_str(), 0755), 0);
    const std::string program = tmp_.Sub("kprinstaller");
    test_support::CopyFileWithMode(test_support::kKprinstallerPath, program);
    EXPECT_EQ(chmod(program.c_str(), 0755), 0);
    PipedOptions options;
    options.run_as_uid = uid;
    // The group changes along with the user, so a file of root's group gives the run no access
    // through its group bits.
    options.run_as_gid = uid;
    options.timeout_seconds = 20;
    PipedResult result =
        test_support::RunPiped({program}, Inst() + "\n" + Samples() + "\n\n", {}, "", options);
    EXPECT_FALSE(result.timed_out) << "the run hung";
    return result;
  }

  // The prompt at the end of standard output shows that a run which could not update some file
  // still went through the whole dialogue instead of stopping at the first refusal.
  static void ExpectClosingPrompt(const PipedResult& result) {
    EXPECT_TRUE(EndsWith(result.out, std::string(kClosingPrompt) + "\n")) << result.out;
  }

  test_support::TempDir tmp_;
};

// --- Files that are not regular files ---------------------------------------

TEST_F(KprinstallerSafetyTest, SettingsSearchPassesOverWhatIsNoRegularFile) {
  // `make` puts the special file at the path it is given and returns 0 on success, as the system
  // calls do, so one ASSERT serves the three cases.
  const struct {
    const char* name;
    std::function<int(const std::string&)> make;
  } cases[] = {
      {"a FIFO", [](const std::string& path) { return mkfifo(path.c_str(), 0644); }},
      {"a link to /dev/zero",
       [](const std::string& path) { return symlink("/dev/zero", path.c_str()); }},
      {"a link to a FIFO",
       [this](const std::string& path) {
         // The link's text is resolved from the folder that holds the link: inst/ORVEL.INI leads
         // to inst/../pipe, which is the FIFO just made in the temporary folder.
         return mkfifo(tmp_.Sub("pipe").c_str(), 0644) == 0 ? symlink("../pipe", path.c_str()) : -1;
       }},
  };
  // The settings the search has to fall back on, one folder down and in another mix of upper and
  // lower case. Its text is the same as usual, so the "found" line is what tells which file was
  // taken.
  WriteFile(Inst() + "/sub/Orvel.ini", kSettings);
  WriteFile(Sample("demo.kpr"), kProject);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what SetUp or the round before left, because mkfifo and symlink fail on a name that
    // exists. The results are not checked: in the first rounds there is no pipe to remove.
    unlink((Inst() + "/ORVEL.INI").c_str());
    unlink(tmp_.Sub("pipe").c_str());
    ASSERT_EQ(c.make(Inst() + "/ORVEL.INI"), 0) << std::strerror(errno);
    const PipedResult result = Run();
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_NE(result.out.find("found " + Inst() + "/sub/Orvel.ini\n"), std::string::npos)
        << result.out;
    EXPECT_EQ(result.err, "");
    // demo.kpr is not put back between the rounds, so from the second one on this checks that
    // another run over an updated project gives the same text.
    EXPECT_EQ(ReadFile(Sample("demo.kpr")), kUpdatedProject);
    // The report works out its conditions anew from the same results, so a changed expectation
    // above needs the same change here.
    ReportFault(
        fault_area::kNonRegularFiles, std::string(c.name) + " named ORVEL.INI",
        "kprinstaller searches the installation folder, whose ORVEL.INI is " + std::string(c.name) +
            " and a regular settings file lies below",
        Ending(result) + ", " + Stderr(result.err) + ", " +
            Held(result.out.find("found " + Inst() + "/sub/Orvel.ini\n") != std::string::npos,
                 "the regular one below found") +
            ", " + Held(ReadFile(Sample("demo.kpr")) == kUpdatedProject, "project updated"));
  }
}

TEST_F(KprinstallerSafetyTest, ProjectFilesThatAreNoRegularFilesAreToldAndSkipped) {
  test_support::MakeDirs(Samples());
  ASSERT_EQ(mkfifo(Sample("fifo.kpr").c_str(), 0644), 0);
  WriteFile(Sample("ok.kpr"), kProject);
  ASSERT_EQ(symlink("/dev/zero", Sample("zero.kpr").c_str()), 0);
  // The expected reports hold no line for .pipes/pipe.kpr itself: the walk does not enter this
  // folder, and its FIFO is met through pipe_link.kpr alone.
  test_support::MakeDirs(Sample(".pipes"));
  ASSERT_EQ(mkfifo(Sample(".pipes/pipe.kpr").c_str(), 0644), 0);
  ASSERT_EQ(symlink(".pipes/pipe.kpr", Sample("pipe_link.kpr").c_str()), 0);
  // The lines are gathered in the order of the file names: fifo, null, pipe_link, zero. The device
  // has to be added between the others for that reason, and is left out when mknod is refused, as
  // it can be even to root in a container.
  Strings expected_err = {NotUpdated(Sample("fifo.kpr"), "not a regular file")};
  // A device inside the samples folder needs root to be made.
  if (geteuid() == 0 && mknod(Sample("null.kpr").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
    expected_err.push_back(NotUpdated(Sample("null.kpr"), "not a regular file"));
  }
  expected_err.push_back(NotUpdated(Sample("pipe_link.kpr"), "not a regular file"));
  // Both links end at something that is no regular file, but /dev/zero also lies outside the
  // samples folder, and that is the reason given. The FIFO behind pipe_link.kpr lies inside, so
  // there the kind of file is named.
  expected_err.push_back(NotUpdated(Sample("zero.kpr"), "link leads outside the samples folder"));
  const PipedResult result = Run();
  EXPECT_EQ(result.exit_code, 1);
  ExpectClosingPrompt(result);
  EXPECT_EQ(Lines(result.err), expected_err);
  EXPECT_EQ(ReadFile(Sample("ok.kpr")), kUpdatedProject);
  // Three reports are fixed, so a count of four means that the device could be made.
  ReportFault(
      fault_area::kNonRegularFiles, "project files that are no regular files",
      "a FIFO fifo.kpr, a link zero.kpr to /dev/zero, a link to a FIFO" +
          std::string(expected_err.size() == 4 ? ", a device null.kpr (made as root)" : "") +
          " beside a regular ok.kpr; the run has a 20 s hang guard",
      Ending(result) + ", " + Held(!result.timed_out, "no hang") + ", " + Stderr(result.err) +
          ", " + Held(ReadFile(Sample("ok.kpr")) == kUpdatedProject, "ok.kpr updated"));
  struct stat info;
  // lstat looks at the entry itself, not at a link's target: the FIFO and the link must still be
  // what they were and not have been replaced by a regular file.
  ASSERT_EQ(lstat(Sample("fifo.kpr").c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  ASSERT_EQ(lstat(Sample("zero.kpr").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
}

// --- Files that cannot be updated ---------------------------------------------

TEST_F(KprinstallerSafetyTest, FullDiskAndNoFreeInodesAreToldForEachFile) {
  // Each case runs out of one thing while the other is plentiful: 256 KiB with 1000 inodes lacks
  // space, 4 MiB with 16 inodes lacks inodes.
  const struct {
    const char* name;
    const char* options;
    std::function<void(const std::string&)> fill;
  } cases[] = {
      {"full disk", "size=256k,nr_inodes=1000",
       [](const std::string& dir) { FillData(dir + "/filler"); }},
      {"no free inodes", "size=4m,nr_inodes=16", [](const std::string& dir) { FillInodes(dir); }},
  };
  // The fault is reported before the loop, so it is on record even when the mount is refused and
  // the test skips; each round then adds what it observed.
  ReportFault(fault_area::kFailedUpdates, "a full disk; no free inodes",
              "the samples folder is a small tmpfs holding a.kpr and sub/b.kpr, filled up with "
              "data (256 KiB) or with empty files (16 inodes) before the run");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The mount belongs to one round, so each case gets a fresh tmpfs with its own limits. The
    // project files have to be written before it is filled.
    const test_support::TmpfsMount mount(Samples(), c.options);
    if (!mount.mounted()) GTEST_SKIP() << mount.why_not();
    WriteFile(Sample("a.kpr"), kProject);
    WriteFile(Sample("sub/b.kpr"), kProject);
    const FileState a = StateOf(Sample("a.kpr"));
    const FileState b = StateOf(Sample("sub/b.kpr"));
    c.fill(Samples());
    // Taken after the filling, so the filler files are in the list and a temporary file left by
    // the run would show as an extra name.
    const Strings names = Names(Samples());
    const PipedResult result = Run();
    EXPECT_EQ(result.exit_code, 1);
    ExpectClosingPrompt(result);
    // Both cases give the same text, because the system answers ENOSPC for a missing inode as well
    // as for a missing block.
    EXPECT_EQ(Lines(result.err),
              (Strings{NotUpdated(Sample("a.kpr"), "No space left on device"),
                       NotUpdated(Sample("sub/b.kpr"), "No space left on device")}));
    EXPECT_EQ(StateOf(Sample("a.kpr")), a);
    EXPECT_EQ(StateOf(Sample("sub/b.kpr")), b);
    EXPECT_EQ(Names(Samples()), names);  // no temporary file left
    EXPECT_EQ(Names(Sample("sub")), Strings{"b.kpr"});
    ReportObserved(std::string(c.name) + ": " + Ending(result) + ", " + Stderr(result.err) + ", " +
                   Held(StateOf(Sample("a.kpr")) == a && StateOf(Sample("sub/b.kpr")) == b,
                        "bytes, inode, mode and time stamp of both unchanged") +
                   ", " +
                   Held(Names(Samples()) == names && Names(Sample("sub")) == Strings{"b.kpr"},
                        "no temporary file left"));
  }
}

// The rewrites of a run are committed together at its end; a disk that fills
// up after the first of them were written leaves those updated and names
// each of the others, and no temporary file stays.
TEST_F(KprinstallerSafetyTest, DiskThatFillsUpPartWayUpdatesTheFilesBeforeAndTellsTheRest) {
  constexpr int kFiles = 12;
  const test_support::TmpfsMount mount(Samples(), "size=64k,nr_inodes=1000");  // 16 pages
  if (!mount.mounted()) GTEST_SKIP() << mount.why_not();
  Strings names;
  for (int i = 0; i < kFiles; ++i) {
    // Starting at 10 keeps the numbers at two digits, p10 to p21, so the order of the names is the
    // order of the numbers. The prefix check below depends on that.
    names.push_back("p" + std::to_string(10 + i) + ".kpr");
    // The twelve old files take 12 of the 16 pages. New contents are written while the old ones
    // still exist, so twelve more pages would be needed where four are left.
    WriteFile(Sample(names.back()), kProject);  // a page each
  }
  const PipedResult result = Run();
  EXPECT_EQ(result.exit_code, 1);
  ExpectClosingPrompt(result);
  Strings expected_err;
  int updated = 0;
  // How many files get through is not fixed, so the expected reports are built from what each file
  // now holds: new text counts as updated, old text calls for a report. Once one file was refused,
  // expected_err is no longer empty and a later updated file fails the test. A file that is
  // neither old nor new fails too.
  for (const std::string& name : names) {
    if (ReadFile(Sample(name)) == kUpdatedProject) {
      ++updated;
      // Every file written before the disk was full is among the updated.
      EXPECT_TRUE(expected_err.empty()) << name << " updated after a refused one";
    } else {
      EXPECT_EQ(ReadFile(Sample(name)), kProject) << name;
      expected_err.push_back(NotUpdated(Sample(name), "No space left on device"));
    }
  }
  // At least one success and one refusal are needed, or the run would not have met the disk
  // filling up part way.
  EXPECT_GE(updated, 1);
  EXPECT_LT(updated, kFiles);
  EXPECT_EQ(Lines(result.err), expected_err);
  EXPECT_EQ(Names(Samples()), names);  // no temporary file left
}

TEST_F(KprinstallerSafetyTest, FoldersThatRefuseTheRewriteAreToldWithTheSystemsReason) {
  ReportFault(
      fault_area::kFailedUpdates,
      "a folder without write permission; a sticky folder, the file of another user",
      "kprinstaller runs as uid 65534 on a samples folder that refuses it a new file in the "
      "place of demo.kpr");
  if (geteuid() != 0) GTEST_SKIP() << "a refusal to another user is made by root";
  // The folder belongs to root in both cases. In the first, the file's own mode would allow
  // writing, so the refusal comes from the folder. In the second, mode 0666 lets the user write
  // the file and 01777 lets him make another, so what is refused is the replacement itself.
  const struct {
    const char* name;
    mode_t folder_mode;
    int file_owner;
    mode_t file_mode;
    const char* reason;
  } cases[] = {
      // The user may write the file but not make a new one beside it.
      {"folder without write permission", 0755, kNobody, 0644, "Permission denied"},
      // The user may make a new file, but not put it in the place of a file
      // of another user.
      {"sticky folder, file of another user", 01777, kSomeoneElse, 0666, "Operation not permitted"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The tree is built anew because the round before left its own modes and owners on the folder
    // and the file.
    test_support::RemoveTree(Samples());
    WriteFile(Sample("demo.kpr"), kProject);
    ASSERT_EQ(chmod(Samples().c_str(), c.folder_mode), 0);
    ASSERT_EQ(chown(Sample("demo.kpr").c_str(), c.file_owner, c.file_owner), 0);
    ASSERT_EQ(chmod(Sample("demo.kpr").c_str(), c.file_mode), 0);
    const FileState before = StateOf(Sample("demo.kpr"));
    const PipedResult result = RunAs(kNobody);
    EXPECT_EQ(result.exit_code, 1);
    ExpectClosingPrompt(result);
    EXPECT_EQ(Lines(result.err), Strings{NotUpdated(Sample("demo.kpr"), c.reason)});
    // The state covers more than the bytes: a file replaced by one with the same text would have
    // another inode.
    EXPECT_EQ(StateOf(Sample("demo.kpr")), before);
    EXPECT_EQ(Names(Samples()), Strings{"demo.kpr"});
    ReportObserved(std::string(c.name) + ": " + Ending(result) + ", " + Stderr(result.err) + ", " +
                   Held(StateOf(Sample("demo.kpr")) == before, "demo.kpr unchanged") + ", " +
                   Held(Names(Samples()) == Strings{"demo.kpr"}, "no temporary file left"));
  }
}

TEST_F(KprinstallerSafetyTest, FolderThatCannotBeSearchedIsTold) {
  ReportFault(fault_area::kFailedUpdates, "a folder of the samples that cannot be searched",
              "kprinstaller runs as uid 65534; the folder locked/ (mode 0700, root's) holds "
              "inner.kpr, open/ holds demo.kpr");
  if (geteuid() != 0) GTEST_SKIP() << "a refusal to another user is made by root";
  WriteFile(Sample("locked/inner.kpr"), kProject);
  WriteFile(Sample("open/demo.kpr"), kProject);
  // open/ and its project are given to the user so that the rewrite can succeed there, while
  // locked/ stays root's. The run must carry on past the folder it cannot enter and still end with
  // exit code 1.
  ASSERT_EQ(chown(Sample("open").c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(chown(Sample("open/demo.kpr").c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(chmod(Sample("locked").c_str(), 0700), 0);
  const FileState inner = StateOf(Sample("locked/inner.kpr"));
  const PipedResult result = RunAs(kNobody);
  EXPECT_EQ(result.exit_code, 1);
  ExpectClosingPrompt(result);
  // The folder is reported once, by its own path. inner.kpr gets no line, since the program cannot
  // learn that it exists.
  EXPECT_EQ(Lines(result.err),
            Strings{"kprinstaller: " + Sample("locked") + ": not searched: Permission denied"});
  EXPECT_EQ(ReadFile(Sample("open/demo.kpr")), kUpdatedProject);
  EXPECT_EQ(StateOf(Sample("locked/inner.kpr")), inner);
  ReportObserved(Ending(result) + ", " + Stderr(result.err) + ", " +
                 Held(ReadFile(Sample("open/demo.kpr")) == kUpdatedProject, "demo.kpr updated") +
                 ", " + Held(StateOf(Sample("locked/inner.kpr")) == inner, "inner.kpr unchanged"));
}

// A folder chain below `top` whose whole path is longer than PATH_MAX, made
// and read through descriptors, since no path call can name it.
class DeepTree {
 public:
  explicit DeepTree(const std::string& top) : top_(top) {
    fds_.push_back(open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fds_.back() < 0) throw std::runtime_error("cannot open " + top);
    // Each level adds 201 characters, a slash and a name of 200, which stays below the usual limit
    // of 255 for one name. With a `top` of 20 characters, 20 levels give 4040, still within 4096,
    // and the 21st gives 4241 and ends the loop.
    while (path().size() <= PATH_MAX) {
      names_.push_back(std::string(200, static_cast<char>('a' + names_.size() % 26)));
      // The new folder is named relative to the descriptor of the one above it, so the length of
      // the whole path does not matter to the call.
      if (mkdirat(fds_.back(), names_.back().c_str(), 0755) != 0) {
        throw std::runtime_error("mkdirat: " + std::string(std::strerror(errno)));
      }
      fds_.push_back(openat(fds_.back(), names_.back().c_str(), O_RDONLY | O_DIRECTORY));
    }
  }
  ~DeepTree() {
    // Taken away from the bottom up, for the same reason.
    for (const std::string& file : files_) unlinkat(fds_.back(), file.c_str(), 0);
    // fds_[level] is the folder called names_[level - 1], and fds_[level - 1] is its parent. With
    // two levels, names_[1] is removed through fds_[1] first, then names_[0] through fds_[0],
    // which is closed last.
    for (size_t level = names_.size(); level > 0; --level) {
      close(fds_[level]);
      unlinkat(fds_[level - 1], names_[level - 1].c_str(), AT_REMOVEDIR);
    }
    close(fds_[0]);
  }
  // A copy would close the same descriptors and remove the same folders a second time.
  DeepTree(const DeepTree&) = delete;
  DeepTree& operator=(const DeepTree&) = delete;

  // The deepest folder's path.
  std::string path() const {
    std::string joined = top_;
    for (const std::string& name : names_) joined += "/" + name;
    return joined;
  }
  void Write(const std::string& name, const std::string& contents) {
    const int fd = openat(fds_.back(), name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The result is compared as a signed number, so an error of -1 does not pass for a large size,
    // and a write cut short counts as a failure.
    if (fd < 0 || write(fd, contents.data(), contents.size()) != ssize_t(contents.size())) {
      throw std::runtime_error("cannot write " + name);
    }
    close(fd);
    // Noted so that the destructor can remove it; a file left behind would keep its folder, and
    // with it the whole chain, from being removed.
    files_.push_back(name);
  }
  std::string Read(const std::string& name) const {
    const int fd = openat(fds_.back(), name.c_str(), O_RDONLY);
    if (fd < 0) throw std::runtime_error("cannot read " + name);
    std::string contents;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) contents.append(buffer, n);
    close(fd);
    return contents;
  }

 private:
  std::string top_;
  std::vector<std::string> names_;
  // Holds one entry more than names_: the first is `top` itself, and entry i + 1 is the folder
  // names_[i].
  std::vector<int> fds_;
  std::vector<std::string> files_;
};

TEST_F(KprinstallerSafetyTest, ProjectFileDeeperThanThePathLimitIsUpdated) {
  test_support::MakeDirs(Samples());
  // Declared in the test, so the chain is taken down before the fixture's temporary folder is
  // destroyed.
  DeepTree deep(Samples());
  deep.Write("deep.kpr", kProject);
  const std::string deep_path = deep.path() + "/deep.kpr";
  ASSERT_GT(deep_path.size(), size_t{PATH_MAX});
  const PipedResult result = Run();
  EXPECT_EQ(result.exit_code, 0);
  // The program must print the path in full although no single system call would accept it, and
  // the result is read back through the descriptors for the same reason.
  EXPECT_NE(result.out.find("proceeding " + deep_path + "\n"), std::string::npos);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(deep.Read("deep.kpr"), kUpdatedProject);
  ReportFault(fault_area::kDeepTrees, "a project file deeper than the path limit",
              "deep.kpr at the bottom of folders of 200 characters each, made through descriptors; "
              "its path has " +
                  std::to_string(deep_path.size()) + " characters (PATH_MAX " +
                  std::to_string(PATH_MAX) + ")",
              Ending(result) + ", " + Stderr(result.err) + ", " +
                  Held(result.out.find("proceeding " + deep_path + "\n") != std::string::npos,
                       "\"proceeding\" names its whole path") +
                  ", " + Held(deep.Read("deep.kpr") == kUpdatedProject, "deep.kpr updated"));
}

// --- What a rewrite keeps -----------------------------------------------------

// A POSIX ACL as the kernel stores it in system.posix_acl_access: the owner
// rw, user 12345 r, the group r, the mask r, others r.
std::string SampleAcl() {
  std::string acl;
  // Lowest byte first, whatever the machine's own order: 12345 is 0x3039 and becomes the bytes 39
  // 30 00 00.
  const auto add32 = [&acl](uint32_t value) {
    for (int i = 0; i < 4; ++i) acl += static_cast<char>((value >> (8 * i)) & 0xff);
  };
  const auto add16 = [&acl](uint16_t value) {
    acl += static_cast<char>(value & 0xff);
    acl += static_cast<char>(value >> 8);
  };
  add32(2);  // version
  // The entries stand in rising order of their tags, and the mask is needed because a user is
  // named. An id of 0xffffffff marks an entry that names nobody. With the version the value is 4 +
  // 5 * 8 = 44 bytes long.
  const struct {
    uint16_t tag, perm;
    uint32_t id;
  } entries[] = {{0x01, 6, 0xffffffff},
                 {0x02, 4, 12345},
                 {0x04, 4, 0xffffffff},
                 {0x10, 4, 0xffffffff},
                 {0x20, 4, 0xffffffff}};
  for (const auto& entry : entries) {
    add16(entry.tag);
    add16(entry.perm);
    add32(entry.id);
  }
  return acl;
}

// The value is built with its length, since an ACL holds zero bytes. A failure comes back as text
// with the reason, so a lost attribute shows up readably in a failed comparison. A value above
// 4096 bytes would count as such a failure.
std::string Attribute(const std::string& path, const std::string& name) {
  char value[4096];
  const ssize_t size = getxattr(path.c_str(), name.c_str(), value, sizeof value);
  return size < 0 ? std::string("(none: ") + std::strerror(errno) + ")"
                  : std::string(value, static_cast<size_t>(size));
}

TEST_F(KprinstallerSafetyTest, ExtendedAttributesAndAclsAreKept) {
  const struct {
    const char* attribute;
    std::string value;
  } cases[] = {
      {"user.qxorvel.origin", "unpacked from the samples archive"},
      {"system.posix_acl_access", SampleAcl()},
  };
  ReportFault(fault_area::kRewriteKeeps, "extended attributes and POSIX ACLs of a project file",
              "demo.kpr carries user.qxorvel.origin, or an ACL (system.posix_acl_access) that "
              "gives user 12345 read access, before the run rewrites it");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.attribute);
    WriteFile(Sample("demo.kpr"), kProject);
    if (setxattr(Sample("demo.kpr").c_str(), c.attribute, c.value.data(), c.value.size(), 0) != 0) {
      // A file system without this kind of attribute is no fault of the program and skips the
      // test; another error fails it.
      if (errno == ENOTSUP)
        GTEST_SKIP() << "the temporary folder's file system keeps no " << c.attribute;
      FAIL() << std::strerror(errno);
    }
    // Read back instead of using c.value, because the kernel stores an ACL in its own form and
    // hands out a value built from that. What counts is that it reads the same before and after.
    const std::string stored = Attribute(Sample("demo.kpr"), c.attribute);
    const FileState before = StateOf(Sample("demo.kpr"));
    const PipedResult result = Run();
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.err, "");
    const FileState after = StateOf(Sample("demo.kpr"));
    EXPECT_EQ(after.content, kUpdatedProject);
    // An attribute belongs to the inode, so a new file does not inherit it from the one it
    // replaces. The changed inode proves that the program had to carry it over, and that the check
    // below is not met by an untouched file.
    EXPECT_NE(after.inode, before.inode);  // replaced as a whole
    EXPECT_EQ(after.mode, before.mode);
    EXPECT_EQ(Attribute(Sample("demo.kpr"), c.attribute), stored);
    ReportObserved(std::string(c.attribute) + ": " + Ending(result) + ", " + Stderr(result.err) +
                   ", " + Held(after.inode != before.inode, "file replaced") + ", " +
                   Held(Attribute(Sample("demo.kpr"), c.attribute) == stored,
                        "attribute on the new file as it was"));
  }
}

TEST_F(KprinstallerSafetyTest, AttributeTheUserMayNotSetRefusesTheRewrite) {
  ReportFault(fault_area::kRewriteKeeps, "an extended attribute that the user may not copy",
              "root sets security.qxorvel_test on demo.kpr; kprinstaller runs as uid 65534, the "
              "file's and the folder's owner");
  // Attributes in the security namespace may be read by an ordinary user but set only with
  // privileges, so the run can see this one and not copy it.
  if (geteuid() != 0) GTEST_SKIP() << "a security attribute is set by root";
  WriteFile(Sample("demo.kpr"), kProject);
  const std::string value = "x";
  if (setxattr(Sample("demo.kpr").c_str(), "security.qxorvel_test", value.data(), value.size(),
               0) != 0) {
    GTEST_SKIP() << "cannot set a security attribute here: " << std::strerror(errno);
  }
  // With both the folder and the file his own, the user may do everything else the rewrite needs,
  // so the attribute is left as the one obstacle.
  ASSERT_EQ(chown(Samples().c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(chown(Sample("demo.kpr").c_str(), kNobody, kNobody), 0);
  const FileState before = StateOf(Sample("demo.kpr"));
  const PipedResult result = RunAs(kNobody);
  EXPECT_EQ(result.exit_code, 1);
  ExpectClosingPrompt(result);
  EXPECT_EQ(Lines(result.err),
            Strings{NotUpdated(Sample("demo.kpr"),
                               "cannot keep extended attribute security.qxorvel_test: "
                               "Operation not permitted")});
  // The program gives up the rewrite rather than drop the attribute: the old file stays, and the
  // new one begun beside it is removed.
  EXPECT_EQ(StateOf(Sample("demo.kpr")), before);
  EXPECT_EQ(Attribute(Sample("demo.kpr"), "security.qxorvel_test"), value);
  EXPECT_EQ(Names(Samples()), Strings{"demo.kpr"});
  ReportObserved(Ending(result) + ", " + Stderr(result.err) + ", " +
                 Held(StateOf(Sample("demo.kpr")) == before, "demo.kpr unchanged") + ", " +
                 Held(Names(Samples()) == Strings{"demo.kpr"}, "no temporary file left"));
}

TEST_F(KprinstallerSafetyTest, HardLinkedProjectFileShowsTheNewTextUnderEveryName) {
  WriteFile(Sample("a.kpr"), kProject);
  test_support::MakeDirs(Sample("sub"));
  test_support::MakeDirs(tmp_.Sub("elsewhere"));
  // The three names share one inode. Replacing a.kpr by a new file would leave the other two on
  // the old text, so a file with more than one link has to be written in place, unlike the single
  // one in the attribute test.
  ASSERT_EQ(link(Sample("a.kpr").c_str(), Sample("sub/b.kpr").c_str()), 0);
  ASSERT_EQ(link(Sample("a.kpr").c_str(), tmp_.Sub("elsewhere/c.kpr").c_str()), 0);
  const FileState before = StateOf(Sample("a.kpr"));
  const PipedResult result = Run();
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.err, "");
  for (const std::string& name :
       {Sample("a.kpr"), Sample("sub/b.kpr"), tmp_.Sub("elsewhere/c.kpr")}) {
    SCOPED_TRACE(name);
    const FileState after = StateOf(name);
    // elsewhere/c.kpr shows the new text although it lies outside the samples folder, because it
    // is the same file. The walk meets the file twice, as a.kpr and as sub/b.kpr, and the second
    // rewrite must not change the result.
    EXPECT_EQ(after.content, kUpdatedProject);
    EXPECT_EQ(after.inode, before.inode);  // rewritten in place
    EXPECT_EQ(after.mode, before.mode);
  }
  struct stat info;
  ASSERT_EQ(stat(Sample("a.kpr").c_str(), &info), 0);
  // The count proves that none of the names was cut loose from the others.
  EXPECT_EQ(info.st_nlink, nlink_t{3});
  EXPECT_EQ(Names(Samples()), (Strings{"a.kpr", "sub"}));
  bool all_new = true;
  for (const std::string& name :
       {Sample("a.kpr"), Sample("sub/b.kpr"), tmp_.Sub("elsewhere/c.kpr")}) {
    all_new = all_new && StateOf(name).content == kUpdatedProject;
  }
  ReportFault(fault_area::kRewriteKeeps, "a hard-linked project file",
              "a.kpr with two more names, sub/b.kpr and elsewhere/c.kpr (outside the samples)",
              Ending(result) + ", " + Stderr(result.err) + ", " +
                  Held(all_new, "all three names show the new text") + ", " +
                  Held(StateOf(Sample("a.kpr")).inode == before.inode, "same inode") + ", " +
                  std::to_string(info.st_nlink) + " links");
}

TEST_F(KprinstallerSafetyTest, HardLinkedProjectFileOnAFullDiskKeepsItsBytes) {
  ReportFault(fault_area::kRewriteKeeps, "a hard-linked project file on a full disk",
              "a.kpr and its second name b.kpr on a 256 KiB tmpfs filled up; the new text needs "
              "more blocks than the old one holds");
  const test_support::TmpfsMount mount(Samples(), "size=256k,nr_inodes=1000");
  if (!mount.mounted()) GTEST_SKIP() << mount.why_not();
  // The new text needs more blocks than the old one holds.
  WriteFile(Inst() + "/ORVEL.INI",
            "[Standard Directories]\r\nLibrary=/q/" + std::string(20000, 'l') + "\r\n");
  WriteFile(Sample("a.kpr"), kProject);
  ASSERT_EQ(link(Sample("a.kpr").c_str(), Sample("b.kpr").c_str()), 0);
  const FileState before = StateOf(Sample("a.kpr"));
  // No page is free after this. Overwriting bytes in a page that the file already holds would
  // still work on a full tmpfs, which is why the library path has 20000 characters, close to five
  // pages of 4 KiB: the file has to grow, and that fails.
  FillData(Sample("filler"));
  const PipedResult result = Run();
  EXPECT_EQ(result.exit_code, 1);
  ExpectClosingPrompt(result);
  EXPECT_EQ(Lines(result.err), (Strings{NotUpdated(Sample("a.kpr"), "No space left on device"),
                                        NotUpdated(Sample("b.kpr"), "No space left on device")}));
  // A rewrite in place has no old copy to fall back on, so a file emptied or half written before
  // the lack of space was noticed would show here. One saved state serves both names, as they are
  // the same inode.
  EXPECT_EQ(StateOf(Sample("a.kpr")), before);
  EXPECT_EQ(StateOf(Sample("b.kpr")), before);
  ReportObserved(Ending(result) + ", " + Stderr(result.err) + ", " +
                 Held(StateOf(Sample("a.kpr")) == before && StateOf(Sample("b.kpr")) == before,
                      "both names unchanged"));
}

// --- Links ------------------------------------------------------------------

TEST_F(KprinstallerSafetyTest, LinksThatLeadOutOrToNoProjectFileAreLeftAlone) {
  WriteFile(tmp_.Sub("store/real.kpr"), kProject);
  // This holds the text of a real project, so the refusal of text.kpr rests on the target's name
  // and not on its contents.
  WriteFile(Sample("readme.txt"), kProject);
  // The walk passes over the folder .store, so the project in it is reached through the link
  // inside.kpr alone.
  WriteFile(Sample(".store/inside.kpr"), kProject);
  ASSERT_EQ(symlink(tmp_.Sub("store/real.kpr").c_str(), Sample("absolute.kpr").c_str()), 0);
  ASSERT_EQ(symlink("../store/real.kpr", Sample("relative.kpr").c_str()), 0);
  ASSERT_EQ(symlink("readme.txt", Sample("text.kpr").c_str()), 0);
  ASSERT_EQ(symlink("nowhere.kpr", Sample("dangling.kpr").c_str()), 0);
  ASSERT_EQ(symlink(".store/inside.kpr", Sample("inside.kpr").c_str()), 0);
  // A folder of the samples that links out: the link inside it leads out too.
  test_support::MakeDirs(tmp_.Sub("store/sub"));
  ASSERT_EQ(symlink(tmp_.Sub("store").c_str(), Sample("store_link").c_str()), 0);
  // The path to follow is samples/via.kpr, then .store/via.kpr, then store_link/real.kpr, then
  // store/real.kpr outside. The text of via.kpr looks harmless, and the way out appears only when
  // the whole chain is resolved.
  ASSERT_EQ(symlink("../store_link/real.kpr", Sample(".store/via.kpr").c_str()), 0);
  ASSERT_EQ(symlink(".store/via.kpr", Sample("via.kpr").c_str()), 0);
  const FileState real = StateOf(tmp_.Sub("store/real.kpr"));
  const FileState readme = StateOf(Sample("readme.txt"));
  const PipedResult result = Run();
  EXPECT_EQ(result.exit_code, 1);
  ExpectClosingPrompt(result);
  // The reports come in the order of the link names. inside.kpr is absent because it succeeded,
  // and nothing is said of store_link/real.kpr because the walk does not go through a linked
  // folder.
  EXPECT_EQ(Lines(result.err),
            (Strings{NotUpdated(Sample("absolute.kpr"), "link leads outside the samples folder"),
                     NotUpdated(Sample("dangling.kpr"), "No such file or directory"),
                     NotUpdated(Sample("relative.kpr"), "link leads outside the samples folder"),
                     NotUpdated(Sample("text.kpr"), "link leads to no project file"),
                     NotUpdated(Sample("via.kpr"), "link leads outside the samples folder")}));
  EXPECT_EQ(StateOf(tmp_.Sub("store/real.kpr")), real);
  EXPECT_EQ(StateOf(Sample("readme.txt")), readme);
  EXPECT_EQ(ReadFile(Sample(".store/inside.kpr")), kUpdatedProject);
  ReportFault(fault_area::kLinks, "links that lead out of the samples folder or to no project file",
              "*.kpr links: absolute and relative to a project outside, to readme.txt, dangling, "
              "through a linked folder that leads out; one to a project inside",
              Ending(result) + ", " + Stderr(result.err) + ", " +
                  Held(StateOf(tmp_.Sub("store/real.kpr")) == real &&
                           StateOf(Sample("readme.txt")) == readme,
                       "the targets outside and readme.txt unchanged") +
                  ", " +
                  Held(ReadFile(Sample(".store/inside.kpr")) == kUpdatedProject,
                       "the project inside updated"));
  struct stat info;
  // The project behind the link was rewritten while the link stayed a link; putting the new file
  // in the link's place would have left the target on its old text.
  ASSERT_EQ(lstat(Sample("inside.kpr").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
}

}  // namespace
}  // namespace installer_test
