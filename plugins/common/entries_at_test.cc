/*
 * Sets real entries and links side by side and checks that kinds, opening, removal and reading
 * deal with the link itself and leave its target alone. A snapshot of the outside folder, taken at
 * the end of the setup, is the measure for the removal test. The calls go through one descriptor
 * of the inner folder, which the fixture opens and closes.
 */
#include "common/entries_at.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/files.h"
#include "support/temp_dir.h"

namespace kpplugin {
namespace {

using test_support::TempDir;
using test_support::TreeSnapshot;
using test_support::WriteFile;

// A folder outside with a read-only file and a read-only subfolder, which
// links in `dir` point at.
class EntriesAtTest : public testing::Test {
 protected:
  void SetUp() override {
    WriteFile(temp_.Sub("outside/keep.txt"), "kept");
    WriteFile(temp_.Sub("outside/sub/deep.txt"), "deep");
    chmod(temp_.Sub("outside/keep.txt").c_str(), 0444);
    chmod(temp_.Sub("outside/sub").c_str(), 0555);
    test_support::MakeDirs(temp_.Sub("dir"));
    ASSERT_EQ(symlink(temp_.Sub("outside").c_str(), temp_.Sub("dir/folder-link").c_str()), 0);
    ASSERT_EQ(symlink(temp_.Sub("outside/keep.txt").c_str(), temp_.Sub("dir/file-link").c_str()),
              0);
    WriteFile(temp_.Sub("dir/real/a/b.txt"), "b");
    // This link lies two levels below the folder that is removed, so the recursion meets it as
    // well as the top call.
    ASSERT_EQ(symlink(temp_.Sub("outside").c_str(), temp_.Sub("dir/real/a/inner-link").c_str()), 0);
    dir_ = open(temp_.Sub("dir").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Taken after the modes are set, so that it describes the folder in the state the tests find
    // it in.
    before_ = TreeSnapshot(temp_.Sub("outside"));
  }
  void TearDown() override {
    close(dir_);
    // An ordinary user cannot delete deep.txt from a folder without write permission, so the
    // permission is given back for the clean-up.
    chmod(temp_.Sub("outside/sub").c_str(), 0755);
  }

  TempDir temp_;
  int dir_ = -1;
  std::map<std::string, std::string> before_;
};

TEST_F(EntriesAtTest, TellsEachKindWithoutFollowingLinks) {
  EXPECT_EQ(KindAt(dir_, "folder-link"), EntryKind::kLink);
  EXPECT_EQ(KindAt(dir_, "file-link"), EntryKind::kLink);
  EXPECT_EQ(KindAt(dir_, "real"), EntryKind::kFolder);
  EXPECT_EQ(KindAt(dir_, "real/a/b.txt"), EntryKind::kRegular);
  EXPECT_EQ(KindAt(dir_, "none"), EntryKind::kMissing);
  // A FIFO is neither file, folder nor link and thus reaches the last return of KindAt.
  ASSERT_EQ(mkfifo(temp_.Sub("dir/fifo").c_str(), 0644), 0);
  EXPECT_EQ(KindAt(dir_, "fifo"), EntryKind::kOther);
}

TEST_F(EntriesAtTest, OpensOnlyRealFolders) {
  EXPECT_LT(OpenFolderAt(dir_, "folder-link"), 0);
  // Asked for a folder and for no link at once, the system may name either reason.
  EXPECT_TRUE(errno == ELOOP || errno == ENOTDIR) << errno;
  EXPECT_LT(OpenFolderAt(dir_, "file-link"), 0);
  const int real = OpenFolderAt(dir_, "real");
  EXPECT_GE(real, 0);
  close(real);
}

// Links go as links, folders with everything below them; what the links
// point at comes out byte for byte unchanged.
TEST_F(EntriesAtTest, RemovesLinksAsLinksAndFoldersWhole) {
  // "none" was never there: removing a missing entry counts as success.
  for (const char* name : {"folder-link", "file-link", "real", "none"}) {
    EXPECT_TRUE(RemoveEntryAt(dir_, name)) << name;
    EXPECT_EQ(KindAt(dir_, name), EntryKind::kMissing) << name;
  }
  EXPECT_EQ(TreeSnapshot(temp_.Sub("outside")), before_);
}

TEST_F(EntriesAtTest, ReadsRegularFilesButNeverThroughALink) {
  std::string text;
  struct stat st;
  EXPECT_TRUE(ReadRegularFileAt(dir_, "real/a/b.txt", &text, &st));
  EXPECT_EQ(text, "b");
  EXPECT_EQ(st.st_size, 1);
  EXPECT_FALSE(ReadRegularFileAt(dir_, "file-link", &text, &st));
  EXPECT_EQ(errno, ELOOP);
  // A folder can be opened for reading, so it is the file type test after the open that refuses
  // it.
  EXPECT_FALSE(ReadRegularFileAt(dir_, "real", &text, &st));
  // The file has one byte and the limit is 0, so its size alone refuses it before any read.
  EXPECT_FALSE(ReadRegularFileAt(dir_, "real/a/b.txt", &text, &st, 0));  // more than it may read
  EXPECT_EQ(errno, EFBIG);
  ASSERT_EQ(mkfifo(temp_.Sub("dir/fifo").c_str(), 0644), 0);
  EXPECT_FALSE(ReadRegularFileAt(dir_, "fifo", &text, &st));  // and does not wait for a writer
}

}  // namespace
}  // namespace kpplugin
