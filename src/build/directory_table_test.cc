#include "build/directory_table.h"

#include <gtest/gtest.h>

namespace build {
namespace {

TEST(ProgramDirectoryTest, IsEverythingUpToTheLastSlash) {
  EXPECT_EQ(ProgramDirectory("/opt/qx/bin/marbuild"), "/opt/qx/bin/");
  EXPECT_EQ(ProgramDirectory("marbuild"), "");
  EXPECT_EQ(ProgramDirectory("/marbuild"), "/");
}

TEST(DirectoriesFitShortTextTest, RefusesAnyEntryLongerThan255Characters) {
  DirectoryTable table;
  table.TargetOS = "WIN32";
  table.SourcePath = "/" + std::string(227, 'a') + "/";  // 229 characters
  DeriveDirectories(table);
  EXPECT_TRUE(DirectoriesFitShortText(table));  // the longest entry adds 26

  table.SourcePath = "/" + std::string(228, 'a') + "/";
  DeriveDirectories(table);
  EXPECT_EQ(table.MultiMediaSourceDir.size(), 256u);
  EXPECT_FALSE(DirectoriesFitShortText(table));
}

}  // namespace
}  // namespace build
