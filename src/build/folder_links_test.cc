#include "build/folder_links.h"

#include <gtest/gtest.h>

#include "support/memory_file_system.h"

namespace build {
namespace {

DirectoryTable Table(const std::string& root) {
  DirectoryTable table;
  table.SourcePath = root;
  table.TargetOS = "OS2";
  DeriveDirectories(table);
  return table;
}

// Links on the way to the build's folders, each named once, in the order of
// the folder step; the root may be a link, and what lies beyond a link or
// outside the build's folders is not looked at.
TEST(LinkedBuildFoldersTest, NamesEachLinkOnTheWayToTheBuildFolders) {
  test_support::MemoryFileSystem fs;
  fs.MakeDir("/real");
  fs.MakeDir("/outside");
  fs.AddSymlink("/src", "/real");  // the root, as the user named it
  fs.MakeDir("/real/Library");
  fs.AddSymlink("/real/Library/Output", "/outside");
  fs.MakeDir("/real/Library/Source");
  fs.AddSymlink("/real/Library/Source/RTL", "/outside");  // read only, never made
  fs.MakeDir("/real/OS");
  fs.MakeDir("/real/OS/OS2");
  fs.AddSymlink("/real/OS/OS2/Lib", "/nowhere");  // dangling
  fs.AddSymlink("/real/IDE", "/outside");
  fs.MakeDir("/outside/Output");
  fs.AddSymlink("/outside/Output/OS2", "/outside");  // beyond a link
  EXPECT_EQ(LinkedBuildFolders(fs, Table("/src/")),
            (std::vector<std::string>{"/src/IDE/", "/src/Library/Output/", "/src/OS/OS2/Lib/"}));
  EXPECT_EQ(LinkedFolderLine("/src/IDE/"),
            "marbuild: /src/IDE/: is a symbolic link: the build's folders must lie in the source "
            "tree");

  test_support::MemoryFileSystem plain;
  plain.MakeDir("/src");
  plain.MakeDir("/src/Bin");
  EXPECT_TRUE(LinkedBuildFolders(plain, Table("/src/")).empty());
}

}  // namespace
}  // namespace build
