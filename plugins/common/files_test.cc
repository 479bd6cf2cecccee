#include "common/files.h"

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/temp_dir.h"

namespace kpplugin {
namespace {

using test_support::TempDir;
using test_support::WriteFile;

TEST(FilesTest, AbsolutePathFoldsDotsLexically) {
  EXPECT_EQ(AbsolutePath("/a/./b/../c"), "/a/c");
  EXPECT_EQ(AbsolutePath("/a/b/"), "/a/b/");
  EXPECT_EQ(AbsolutePath("/.."), "/");
  EXPECT_EQ(AbsolutePath("x").front(), '/');
}

TEST(FilesTest, ResolvesEveryComponentCaseBlind) {
  TempDir dir;
  WriteFile(dir.Sub("Library/Source/RTL/System.pas"), "");
  WriteFile(dir.Sub("Library/Source/rtl/other.pas"), "");  // a second spelling, later in byte order
  EXPECT_EQ(ResolveCaseBlind(dir.Sub("Library/Source/RTL/System.pas")),
            dir.Sub("Library/Source/RTL/System.pas"));
  EXPECT_EQ(ResolveCaseBlind(dir.Sub("LIBRARY/source/Rtl/SYSTEM.PAS")),
            dir.Sub("Library/Source/RTL/System.pas"));
  // An exact spelling wins; otherwise the first match in byte order.
  EXPECT_EQ(ResolveCaseBlind(dir.Sub("library/source/rtl/")), dir.Sub("Library/Source/rtl/"));
  EXPECT_EQ(ResolveCaseBlind(dir.Sub("library/source/Rtl/")), dir.Sub("Library/Source/RTL/"));
  EXPECT_EQ(ResolveCaseBlind(dir.Sub("Library/Nowhere/System.pas")), std::nullopt);
  EXPECT_EQ(ResolveCaseBlind(""), std::nullopt);
}

TEST(FilesTest, PlacingAFileReplacesOtherSpellings) {
  TempDir dir;
  WriteFile(dir.Sub("qxkpc10.exe"), "old");
  WriteFile(dir.Sub("QXKPC10.Exe"), "older");
  std::string error;
  ASSERT_TRUE(WriteFileReplacing(dir.path(), "QXKPC10.EXE", "new", &error)) << error;
  EXPECT_EQ(test_support::ListDir(dir.path()), std::vector<std::string>{"QXKPC10.EXE"});
  EXPECT_EQ(test_support::ReadFile(dir.Sub("QXKPC10.EXE")), "new");
}

TEST(FilesTest, AFailedWriteLeavesNothingBehind) {
  TempDir dir;
  std::string error;
  EXPECT_FALSE(WriteFileReplacing(dir.Sub("missing"), "A.KRF", "data", &error));
  EXPECT_NE(error.find("missing"), std::string::npos);
  EXPECT_TRUE(test_support::ListDir(dir.path()).empty());
}

TEST(FilesTest, TempDirectoriesAreRemovedWithTheirContents) {
  TempDir dir;
  std::string error;
  std::optional<std::string> work = MakeTempDirectory(dir.path(), &error);
  ASSERT_TRUE(work.has_value()) << error;
  WriteFile(*work + "/sub/file.o", "x");
  RemoveTree(*work);
  EXPECT_TRUE(test_support::ListDir(dir.path()).empty());
}

}  // namespace
}  // namespace kpplugin
