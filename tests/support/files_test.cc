/*
 * Tests the file helpers against a file system in memory and against temporary directories on the
 * real disk. MakeDirs is run on both, since its levels go through the file system interface; the
 * other helpers are run on the disk.
 */
#include "support/files.h"

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/memory_file_system.h"
#include "support/temp_dir.h"

namespace test_support {
namespace {

using Strings = std::vector<std::string>;

TEST(MakeDirsTest, MakesEveryMissingLevelThroughTheInterface) {
  MemoryFileSystem fs;
  fs.AddDir("/src/Bin");
  // "/SRC/bin" resolves to the existing "/src/Bin", so only "Out" and "deep" are new and no second
  // spelling appears in the list below.
  MakeDirs(fs, "/SRC/bin/Out/deep/");
  MakeDirs(fs, "/src/Bin/Out/deep");  // all there already
  MakeDirs(fs, "/other");
  EXPECT_EQ(fs.AllPaths(),
            (Strings{"/other/", "/src/", "/src/Bin/", "/src/Bin/Out/", "/src/Bin/Out/deep/"}));
}

TEST(MakeDirsTest, FailsWhenAFileIsInTheWay) {
  MemoryFileSystem fs;
  fs.AddFile("/a/file", "x");
  // The path exists but is a file, so the closing check of MakeDirs throws; in the next case no
  // directory can be made below it.
  EXPECT_THROW(MakeDirs(fs, "/a/file"), std::runtime_error);
  EXPECT_THROW(MakeDirs(fs, "/a/file/below"), std::runtime_error);
}

TEST(MakeDirsTest, WorksOnTheRealDisk) {
  TempDir dir;
  MakeDirs(dir.Sub("a/b/c"));
  MakeDirs(dir.Sub("A/B/"));  // found case-blind
  EXPECT_EQ(ListDir(dir.path()), Strings{"a"});
  EXPECT_EQ(ListDir(dir.Sub("a/b")), Strings{"c"});
  WriteFile(dir.Sub("a/file"), "x");
  EXPECT_THROW(MakeDirs(dir.Sub("a/file/below")), std::runtime_error);
}

TEST(ListDirTest, SortedWithHiddenNamesWithoutDots) {
  TempDir dir;
  WriteFile(dir.Sub("b.txt"), "");
  WriteFile(dir.Sub(".hidden"), "");
  WriteFile(dir.Sub("B/inner"), "");
  // Names are sorted by byte value: "." comes before "B", and capitals before small letters.
  EXPECT_EQ(ListDir(dir.path()), (Strings{".hidden", "B", "b.txt"}));
  EXPECT_TRUE(ListDir(dir.Sub("missing")).empty());
}

TEST(WaitForFileTest, TrueForAFileThereAndFalseAfterTheTimeout) {
  TempDir temp;
  WriteFile(temp.Sub("there"), "");
  // With a timeout of 0 the file is looked for once before the deadline counts.
  EXPECT_TRUE(WaitForFile(temp.Sub("there"), 0));
  EXPECT_FALSE(WaitForFile(temp.Sub("missing"), 0));
}

TEST(TreeSnapshotTest, TellsEveryChangeBelowTheFolder) {
  TempDir temp;
  WriteFile(temp.Sub("tree/a.txt"), "one");
  WriteFile(temp.Sub("tree/sub/b.txt"), "two");
  const std::map<std::string, std::string> before = TreeSnapshot(temp.Sub("tree"));
  // The entries are a.txt, sub and sub/b.txt; the top folder itself is not among them.
  EXPECT_EQ(before.size(), 3u);
  EXPECT_EQ(TreeSnapshot(temp.Sub("tree")), before);

  WriteFile(temp.Sub("tree/a.txt"), "One");  // same size, same second
  // The contents are part of the snapshot, so the change shows even if the modification time did
  // not move.
  EXPECT_NE(TreeSnapshot(temp.Sub("tree")), before);
  WriteFile(temp.Sub("tree/a.txt"), "one");
  // An old time, so that the next change of the folder shows however soon it comes.
  std::filesystem::last_write_time(temp.Sub("tree/sub"), std::filesystem::file_time_type{});
  // A new baseline is needed, as rewriting a.txt and setting the folder's time have both changed
  // the tree since the first one.
  const std::map<std::string, std::string> rewritten = TreeSnapshot(temp.Sub("tree"));
  WriteFile(temp.Sub("tree/sub/c.txt"), "");
  EXPECT_NE(TreeSnapshot(temp.Sub("tree")), rewritten);
  RemoveTree(temp.Sub("tree/sub/c.txt"));
  EXPECT_NE(TreeSnapshot(temp.Sub("tree")), rewritten);  // the folder's time moved
}

}  // namespace
}  // namespace test_support
