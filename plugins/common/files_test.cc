#include "common/files.h"

#include <gtest/gtest.h>

#include "plugin_support/plugin_test_support.h"

namespace kpplugin {
namespace {

using plugintest::TempDir;
using plugintest::WriteFile;

TEST(FilesTest, AbsolutePathFoldsDotsLexically) {
  EXPECT_EQ(AbsolutePath("/a/./b/../c"), "/a/c");
  EXPECT_EQ(AbsolutePath("/a/b/"), "/a/b/");
  EXPECT_EQ(AbsolutePath("/.."), "/");
  EXPECT_EQ(AbsolutePath("x").front(), '/');
}

TEST(FilesTest, ResolvesEveryComponentCaseBlind) {
  TempDir dir;
  WriteFile(dir / "Library/Source/RTL/System.pas", "");
  WriteFile(dir / "Library/Source/rtl/other.pas", "");  // a second spelling, later in byte order
  EXPECT_EQ(ResolveCaseBlind(dir / "Library/Source/RTL/System.pas"),
            dir / "Library/Source/RTL/System.pas");
  EXPECT_EQ(ResolveCaseBlind(dir / "LIBRARY/source/Rtl/SYSTEM.PAS"),
            dir / "Library/Source/RTL/System.pas");
  // An exact spelling wins; otherwise the first match in byte order.
  EXPECT_EQ(ResolveCaseBlind(dir / "library/source/rtl/"), dir / "Library/Source/rtl/");
  EXPECT_EQ(ResolveCaseBlind(dir / "library/source/Rtl/"), dir / "Library/Source/RTL/");
  EXPECT_EQ(ResolveCaseBlind(dir / "Library/Nowhere/System.pas"), std::nullopt);
  EXPECT_EQ(ResolveCaseBlind(""), std::nullopt);
}

TEST(FilesTest, PlacingAFileReplacesOtherSpellings) {
  TempDir dir;
  WriteFile(dir / "qxkpc10.exe", "old");
  WriteFile(dir / "QXKPC10.Exe", "older");
  std::string error;
  ASSERT_TRUE(WriteFileReplacing(dir.path(), "QXKPC10.EXE", "new", &error)) << error;
  EXPECT_EQ(plugintest::ListDir(dir.path()), std::vector<std::string>{"QXKPC10.EXE"});
  EXPECT_EQ(plugintest::ReadFile(dir / "QXKPC10.EXE"), "new");
}

TEST(FilesTest, AFailedWriteLeavesNothingBehind) {
  TempDir dir;
  std::string error;
  EXPECT_FALSE(WriteFileReplacing(dir / "missing", "A.KRF", "data", &error));
  EXPECT_NE(error.find("missing"), std::string::npos);
  EXPECT_TRUE(plugintest::ListDir(dir.path()).empty());
}

TEST(FilesTest, TempDirectoriesAreRemovedWithTheirContents) {
  TempDir dir;
  std::string error;
  std::optional<std::string> work = MakeTempDirectory(dir.path(), &error);
  ASSERT_TRUE(work.has_value()) << error;
  WriteFile(*work + "/sub/file.o", "x");
  RemoveTree(*work);
  EXPECT_TRUE(plugintest::ListDir(dir.path()).empty());
}

}  // namespace
}  // namespace kpplugin
