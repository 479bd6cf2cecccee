#include "support/files.h"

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
  MakeDirs(fs, "/SRC/bin/Out/deep/");
  MakeDirs(fs, "/src/Bin/Out/deep");  // all there already
  MakeDirs(fs, "/other");
  EXPECT_EQ(fs.AllPaths(),
            (Strings{"/other/", "/src/", "/src/Bin/", "/src/Bin/Out/", "/src/Bin/Out/deep/"}));
}

TEST(MakeDirsTest, FailsWhenAFileIsInTheWay) {
  MemoryFileSystem fs;
  fs.AddFile("/a/file", "x");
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
  EXPECT_EQ(ListDir(dir.path()), (Strings{".hidden", "B", "b.txt"}));
  EXPECT_TRUE(ListDir(dir.Sub("missing")).empty());
}

}  // namespace
}  // namespace test_support
