/*
 * Checks that the calls which release an entry late act on names as the plain system calls do, and
 * that no descriptor stays open in the end. Since the closing happens on another thread, the tests
 * call FinishLateReleases before they expect a count of zero. The count itself comes from the
 * process's own descriptor list in /proc.
 */
#include "common/late_release.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "support/files.h"
#include "support/temp_dir.h"

namespace kpplugin {
namespace {

using test_support::TempDir;
using test_support::WriteFile;

bool Exists(const std::string& path) {
  // lstat does not follow links, so a link that leads nowhere still counts as there.
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The descriptors of this process that name an entry of `dir` that is gone.
int HeldEntriesOf(const std::string& dir) {
  int held = 0;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
    // A descriptor may be closed between the listing and this read, so a failure is taken as an
    // entry to skip instead of an exception.
    std::error_code error;
    const std::string target = std::filesystem::read_symlink(fd.path(), error).string();
    // rfind from position 0 is a prefix test; Linux adds "(deleted)" to the link text once the
    // name is gone.
    if (!error && target.rfind(dir, 0) == 0 && target.find("(deleted)") != std::string::npos) {
      ++held;
    }
  }
  return held;
}

TEST(LateReleaseTest, NamesGoAtOnceAndNothingStaysHeld) {
  TempDir dir;
  WriteFile(dir.Sub("gone.ppu"), "old");
  WriteFile(dir.Sub("old.KPU"), "old copy");
  WriteFile(dir.Sub(".new.KPU"), "new copy");
  ASSERT_EQ(mkdir(dir.Sub("work").c_str(), 0700), 0);
  WriteFile(dir.Sub("moved.o"), "o");

  EXPECT_TRUE(UnlinkReleasingLater(dir.Sub("gone.ppu")));
  EXPECT_FALSE(Exists(dir.Sub("gone.ppu")));
  EXPECT_TRUE(RenameReleasingLater(dir.Sub(".new.KPU"), dir.Sub("old.KPU")));
  EXPECT_EQ(test_support::ReadFile(dir.Sub("old.KPU")), "new copy");
  EXPECT_TRUE(
      RenameReleasingLater(dir.Sub("moved.o"), dir.Sub("work/moved.o")));  // nothing replaced
  EXPECT_TRUE(UnlinkReleasingLater(dir.Sub("work/moved.o")));
  // rmdir needs only the names inside to be gone, so a descriptor still held on "moved.o" does not
  // stop it.
  EXPECT_TRUE(RemoveFolderReleasingLater(dir.Sub("work")));
  EXPECT_FALSE(Exists(dir.Sub("work")));

  FinishLateReleases();
  EXPECT_EQ(HeldEntriesOf(dir.path()), 0);
}

TEST(LateReleaseTest, FailuresAreThoseOfThePlainCalls) {
  TempDir dir;
  WriteFile(dir.Sub("full/file"), "x");
  const struct {
    const char* name;
    bool (*call)(const std::string&, const std::string&);
    std::string path;
    int error;
  } cases[] = {
      {"unlink of a missing file",
       [](const std::string& p, const std::string&) { return UnlinkReleasingLater(p); },
       dir.Sub("missing"), ENOENT},
      {"rmdir of a folder that is not empty",
       [](const std::string& p, const std::string&) { return RemoveFolderReleasingLater(p); },
       dir.Sub("full"), ENOTEMPTY},
      {"rename of a missing file",
       [](const std::string& p, const std::string& to) { return RenameReleasingLater(p, to); },
       dir.Sub("missing"), ENOENT},
  };
  for (const auto& c : cases) {
    // Cleared so that an error left by the case before cannot pass for this one.
    errno = 0;
    EXPECT_FALSE(c.call(c.path, dir.Sub("full/file"))) << c.name;
    EXPECT_EQ(errno, c.error) << c.name;
  }
  EXPECT_TRUE(Exists(dir.Sub("full/file")));
  FinishLateReleases();
  EXPECT_EQ(HeldEntriesOf(dir.path()), 0);
}

TEST(LateReleaseTest, APauseHoldsBackTheClosingUntilItEnds) {
  TempDir dir;
  WriteFile(dir.Sub("a"), "a");
  {
    // The pause starts before the unlink, so the closing thread cannot take the descriptor first.
    LateReleasePause pause;
    EXPECT_TRUE(UnlinkReleasingLater(dir.Sub("a")));
    EXPECT_FALSE(Exists(dir.Sub("a")));
    usleep(20000);
    EXPECT_EQ(HeldEntriesOf(dir.path()), 1);
  }
  // This has to come after the pause ends: while one lives the held entry is not closed, and the
  // wait would not return.
  FinishLateReleases();
  EXPECT_EQ(HeldEntriesOf(dir.path()), 0);
}

}  // namespace
}  // namespace kpplugin
