/*
 * Checks where a program path is cut, with no slash and with just a leading one, and that a long
 * source root loses nothing in the derived paths.
 */
#include "build/directory_table.h"

#include <gtest/gtest.h>

namespace build {
namespace {

TEST(ProgramDirectoryTest, IsEverythingUpToTheLastSlash) {
  EXPECT_EQ(ProgramDirectory("/opt/qx/bin/marbuild"), "/opt/qx/bin/");
  EXPECT_EQ(ProgramDirectory("marbuild"), "");
  EXPECT_EQ(ProgramDirectory("/marbuild"), "/");
}

TEST(DeriveDirectoriesTest, KeepsEntriesWholeAtAnyLength) {
  DirectoryTable table;
  table.TargetOS = "WIN32";
  // The closing slash is needed, as DeriveDirectories adds none.
  table.SourcePath = "/" + std::string(998, 'a') + "/";  // 1,000 characters
  DeriveDirectories(table);
  EXPECT_EQ(table.MultiMediaSourceDir, table.SourcePath + "Library/Source/MultiMedia/");
  EXPECT_EQ(table.IDEOutputTargetDir, table.SourcePath + "IDE/Output/WIN32/");
}

}  // namespace
}  // namespace build
