/*
 * Checks the recursive search on an in-memory tree: whether the settings file is found, which path
 * comes back, and which entries were looked at on the way. The path goes in as the starting
 * directory and comes out as the result, so each search needs it set anew. Tests chain Status
 * texts in listing order and compare them with the transcript; a directory that was not entered
 * shows by its missing "." and ".." lines.
 */
#include "installer/settings_search.h"

#include <gtest/gtest.h>

#include <string>

#include "support/memory_console.h"
#include "support/memory_file_system.h"

namespace installer {
namespace {

// The line ends with a carriage return and no newline, so the next status overwrites it; clearing
// the row first removes the rest of a longer path.
std::string Status(const std::string& path) {
  return "[color white]searching [color light red]" + path + "[color white][eol][cr]";
}

class SettingsSearchTest : public testing::Test {
 protected:
  // No interruption is passed, so a search ends only by a find or when the entries run out.
  bool Find(std::string* path) { return FindSettingsFile(fs_, console_, *path); }

  test_support::MemoryFileSystem fs_;
  test_support::MemoryConsole console_{25, 200};
};

// The name matches in any case. The directory itself is tried before its entries are listed, hence
// no status line.
TEST_F(SettingsSearchTest, FileInTheDirectoryItselfWithItsStoredName) {
  fs_.AddFile("/inst/Orvel.Ini", "");
  fs_.AddFile("/inst/sub/ORVEL.INI", "");
  std::string path = "/inst";
  EXPECT_TRUE(Find(&path));
  EXPECT_EQ(path, "/inst/Orvel.Ini");
  EXPECT_EQ(console_.transcript(), "");
}

// The last status is cfg/ide: the file is found there before that directory is listed, and zzz is
// not reached. Plain files such as a.txt are searched like directories and yield nothing.
TEST_F(SettingsSearchTest, TwoLevelsBelowWithAStatusLinePerListedEntry) {
  fs_.AddFile("/inst/a.txt", "");
  fs_.AddFile("/inst/bin/tool", "");
  fs_.AddFile("/inst/cfg/ide/ORVEL.INI", "");
  fs_.AddFile("/inst/zzz/ORVEL.INI", "");
  std::string path = "/inst";
  EXPECT_TRUE(Find(&path));
  EXPECT_EQ(path, "/inst/cfg/ide/ORVEL.INI");
  EXPECT_EQ(console_.transcript(), Status("/inst/.") + Status("/inst/..") + Status("/inst/a.txt") +
                                       Status("/inst/bin") + Status("/inst/bin/.") +
                                       Status("/inst/bin/..") + Status("/inst/bin/tool") +
                                       Status("/inst/cfg") + Status("/inst/cfg/.") +
                                       Status("/inst/cfg/..") + Status("/inst/cfg/ide"));
}

// Each level that fails clears its own path, the outermost one the caller's.
TEST_F(SettingsSearchTest, NotFoundEmptiesThePath) {
  fs_.AddFile("/inst/sub/other.ini", "");
  std::string path = "/inst";
  EXPECT_FALSE(Find(&path));
  EXPECT_EQ(path, "");
}

TEST_F(SettingsSearchTest, MissingDirectoryFindsNothing) {
  std::string path = "/no/such";
  EXPECT_FALSE(Find(&path));
  EXPECT_EQ(path, "");
  EXPECT_EQ(console_.transcript(), "");
}

TEST_F(SettingsSearchTest, HiddenDirectoryIsNotSearched) {
  fs_.AddFile("/inst/.config/ORVEL.INI", "");
  std::string path = "/inst";
  EXPECT_FALSE(Find(&path));
  EXPECT_EQ(console_.transcript(), Status("/inst/.") + Status("/inst/.."));
}

// The filter for visible entries applies to what is listed, not to the starting directory.
TEST_F(SettingsSearchTest, ReadOnlySettingsFileAndHiddenStartingDirectoryAreFound) {
  fs_.AddFile("/inst/.ide/ORVEL.INI", "", /*read_only=*/true);
  std::string path = "/inst/.ide";
  EXPECT_TRUE(Find(&path));
  EXPECT_EQ(path, "/inst/.ide/ORVEL.INI");
}

// The first search passes over the directory of that name; the listing then enters it.
TEST_F(SettingsSearchTest, DirectoryNamedLikeTheFileIsNoMatch) {
  fs_.AddDir("/inst/ORVEL.INI");
  fs_.AddFile("/inst/ORVEL.INI/ORVEL.INI", "");
  std::string path = "/inst";
  EXPECT_TRUE(Find(&path));
  EXPECT_EQ(path, "/inst/ORVEL.INI/ORVEL.INI");
}

// A link to a device is refused like the device itself, and the search goes on to b.
TEST_F(SettingsSearchTest, SettingsFileThatIsNoRegularFileIsPassedOver) {
  fs_.AddSpecialFile("/inst/ORVEL.INI");
  fs_.AddSpecialFile("/dev/zero");
  fs_.AddSymlink("/inst/a/Orvel.ini", "/dev/zero");
  fs_.AddFile("/inst/b/orvel.ini", "");
  std::string path = "/inst";
  EXPECT_TRUE(Find(&path));
  EXPECT_EQ(path, "/inst/b/orvel.ini");
  // Listed and shown like any other entry, but not taken.
  EXPECT_NE(console_.transcript().find(Status("/inst/a/Orvel.ini")), std::string::npos)
      << console_.transcript();
}

// The status is shown before the link is skipped, so links appear without any lines below them.
TEST_F(SettingsSearchTest, LinksToDirectoriesAreNotEntered) {
  fs_.AddFile("/elsewhere/ORVEL.INI", "");
  fs_.AddDir("/inst/sub");
  fs_.AddSymlink("/inst/link", "/elsewhere");
  fs_.AddSymlink("/inst/sub/other", "/elsewhere");
  std::string path = "/inst";
  EXPECT_FALSE(Find(&path));
  EXPECT_EQ(console_.transcript(), Status("/inst/.") + Status("/inst/..") + Status("/inst/link") +
                                       Status("/inst/sub") + Status("/inst/sub/.") +
                                       Status("/inst/sub/..") + Status("/inst/sub/other"));
}

TEST_F(SettingsSearchTest, StartingDirectoryMayBeALink) {
  fs_.AddFile("/real/deep/ORVEL.INI", "");
  fs_.AddSymlink("/inst", "/real");
  std::string path = "/inst";
  EXPECT_TRUE(Find(&path));
  EXPECT_EQ(path, "/inst/deep/ORVEL.INI");
}

TEST_F(SettingsSearchTest, EmptyPathSearchesFromTheRoot) {
  fs_.AddFile("/ORVEL.INI", "");
  std::string path;
  EXPECT_TRUE(Find(&path));
  EXPECT_EQ(path, "/ORVEL.INI");
}

TEST_F(SettingsSearchTest, TrailingSlashIsKeptInThePath) {
  fs_.AddFile("/inst/ORVEL.INI", "");
  std::string path = "/inst/";
  EXPECT_TRUE(Find(&path));
  EXPECT_EQ(path, "/inst//ORVEL.INI");
}

// The 40 levels make a path of 765 characters.
TEST_F(SettingsSearchTest, LongPathsAreKeptWhole) {
  std::string dir = "/inst";
  for (int i = 0; i < 40; ++i) dir += "/directory_level_" + std::to_string(i);
  fs_.AddFile(dir + "/ORVEL.INI", "");
  std::string path = "/inst";
  EXPECT_TRUE(Find(&path));
  EXPECT_EQ(path, dir + "/ORVEL.INI");
  EXPECT_GT(path.size(), 255u);
}

}  // namespace
}  // namespace installer
