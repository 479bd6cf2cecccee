/*
 * Exercises the file services on real entries in scratch folders: path folding, case-blind lookup,
 * replacing writes, file versions, regular-file lookups and owned temporary directories. The disk
 * tests build a small tree, call a service and compare its answer, or what the folder then holds,
 * with what is expected. Some trees hold names that differ only in case, so the scratch folder has
 * to lie on a case-sensitive file system.
 */
#include "common/files.h"

#include "common/folder_names.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/owned_folders.h"
#include "support/files.h"
#include "support/processes.h"
#include "support/temp_dir.h"

namespace kpplugin {
namespace {

using test_support::TempDir;
using test_support::WriteFile;

TEST(FilesTest, AbsolutePathFoldsDotsLexically) {
  EXPECT_EQ(AbsolutePath("/a/./b/../c"), "/a/c");
  // A final slash survives the folding, and ".." at the root stays at the root.
  EXPECT_EQ(AbsolutePath("/a/b/"), "/a/b/");
  EXPECT_EQ(AbsolutePath("/.."), "/");
  // The current directory is not fixed here, so only the leading slash of the result can be
  // checked.
  EXPECT_EQ(AbsolutePath("x").front(), '/');
}

TEST(FilesTest, ResolvesEveryComponentCaseBlind) {
  TempDir dir;
  WriteFile(dir.Sub("Library/Source/RTL/System.pas"), "");
  WriteFile(dir.Sub("Library/Source/rtl/other.pas"), "");  // a second spelling, later in byte order
  EXPECT_EQ(ResolveCaseBlind(dir.Sub("Library/Source/RTL/System.pas")),
            dir.Sub("Library/Source/RTL/System.pas"));
  // "Rtl" is spelled like neither folder, so byte order decides: "RTL" sorts before "rtl" because
  // capitals come first, and System.pas lies in that one.
  EXPECT_EQ(ResolveCaseBlind(dir.Sub("LIBRARY/source/Rtl/SYSTEM.PAS")),
            dir.Sub("Library/Source/RTL/System.pas"));
  // An exact spelling wins; otherwise the first match in byte order.
  EXPECT_EQ(ResolveCaseBlind(dir.Sub("library/source/rtl/")), dir.Sub("Library/Source/rtl/"));
  EXPECT_EQ(ResolveCaseBlind(dir.Sub("library/source/Rtl/")), dir.Sub("Library/Source/RTL/"));
  // One component without any match fails the whole path, even though a System.pas exists in
  // another folder.
  EXPECT_EQ(ResolveCaseBlind(dir.Sub("Library/Nowhere/System.pas")), std::nullopt);
  EXPECT_EQ(ResolveCaseBlind(""), std::nullopt);
}

TEST(FilesTest, PlacingAFileReplacesOtherSpellings) {
  TempDir dir;
  WriteFile(dir.Sub("qxkpc10.exe"), "old");
  WriteFile(dir.Sub("QXKPC10.Exe"), "older");
  std::string error;
  // The new name equals neither old spelling, so a rename alone would leave three files; both
  // others must be removed as well.
  ASSERT_TRUE(WriteFileReplacing(dir.path(), "QXKPC10.EXE", "new", &error)) << error;
  EXPECT_EQ(test_support::ListDir(dir.path()), std::vector<std::string>{"QXKPC10.EXE"});
  EXPECT_EQ(test_support::ReadFile(dir.Sub("QXKPC10.EXE")), "new");
}

TEST(FilesTest, AReadAndAWriteTellTheVersionOfTheFile) {
  TempDir dir;
  FolderNames names(dir.path());
  std::string error;
  FileVersion written;
  ASSERT_TRUE(WriteFileReplacing(names, "A.state", "text", &error, &written)) << error;
  // The version reported by the write must be that of the file in its final place, inode included,
  // not that of an earlier state.
  EXPECT_EQ(VersionOf(dir.Sub("A.state")), written);
  std::string text;
  std::optional<FileVersion> read;
  ASSERT_TRUE(ReadWholeFile(dir.Sub("A.state"), &text, &read));
  EXPECT_EQ(text, "text");
  EXPECT_EQ(read, written);
  // `read` still holds the version from the read above, so this shows that a failed read clears
  // it.
  EXPECT_FALSE(ReadWholeFile(dir.Sub("missing"), &text, &read));
  EXPECT_EQ(read, std::nullopt);
}

TEST(FilesTest, ALookupFromTheFolderTellsRegularFilesAsAPlainOneDoes) {
  TempDir dir;
  WriteFile(dir.Sub("src/A.pas"), "");
  WriteFile(dir.Sub("other/B.pas"), "");
  ASSERT_EQ(mkdir(dir.Sub("src/Sub.pas").c_str(), 0755), 0);
  ASSERT_EQ(symlink("A.pas", dir.Sub("src/Link.pas").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", dir.Sub("src/Dangling.pas").c_str()), 0);
  RegularFileLookup lookup;
  // src/A.pas comes twice, so its second lookup finds the folder already opened. The last two
  // paths have no folder to open: one is missing, the other names a regular file where a folder
  // should be.
  for (const char* name : {"src/A.pas", "src/Link.pas", "other/B.pas", "src/A.pas", "src/a.pas",
                           "src/Sub.pas", "src/Dangling.pas", "missing/A.pas", "src/A.pas/x"}) {
    EXPECT_EQ(lookup.IsRegularFile(dir.Sub(name)), IsRegularFile(dir.Sub(name))) << name;
  }
  // The loop only compares two answers with each other; these two lines pin down one true and one
  // false answer, so both ways cannot be wrong alike.
  EXPECT_TRUE(lookup.IsRegularFile(dir.Sub("src/A.pas")));
  EXPECT_FALSE(lookup.IsRegularFile(dir.Sub("src/Sub.pas")));
  // Looked at ahead, many at once, each tells the same.
  RegularFileLookup ahead;
  std::vector<std::string> paths;
  // 300 rounds of 8 names give 2400 paths, each of them repeated 300 times, so the look ahead
  // meets many duplicates as well as failures.
  for (int i = 0; i < 300; ++i) {
    for (const char* name : {"src/A.pas", "src/Link.pas", "other/B.pas", "src/a.pas", "src/Sub.pas",
                             "src/Dangling.pas", "missing/A.pas", "src/A.pas/x"}) {
      paths.push_back(dir.Sub(name));
    }
  }
  ahead.LookAhead(paths);
  for (const std::string& path : paths) {
    EXPECT_EQ(ahead.IsRegularFile(path), IsRegularFile(path)) << path;
  }
}

TEST(FilesTest, AFailedWriteLeavesNothingBehind) {
  TempDir dir;
  std::string error;
  EXPECT_FALSE(WriteFileReplacing(dir.Sub("missing"), "A.KRF", "data", &error));
  // The message has to name the folder that could not be written to; the check below shows that
  // the folder is not created either.
  EXPECT_NE(error.find("missing"), std::string::npos);
  EXPECT_TRUE(test_support::ListDir(dir.path()).empty());
}

TEST(FilesTest, TempDirectoriesAreRemovedWithTheirContents) {
  TempDir dir;
  std::string error;
  std::optional<std::string> work = MakeOwnedTempDirectory(dir.path(), "qxkpd", &error);
  ASSERT_TRUE(work.has_value()) << error;
  // The file lies one level down, so RemoveTree has to empty "sub" before it can remove the
  // directory itself.
  WriteFile(*work + "/sub/file.o", "x");
  RemoveTree(*work);
  EXPECT_TRUE(test_support::ListDir(dir.path()).empty());
}

TEST(FilesTest, OwnedTempDirectoriesAreNamedAfterTheProcess) {
  TempDir dir;
  std::string error;
  std::optional<std::string> work = MakeOwnedTempDirectory(dir.path(), "qxkpd", &error);
  ASSERT_TRUE(work.has_value()) << error;
  // The extra 1 skips the slash between the parent and the name.
  const std::string name = work->substr(dir.path().size() + 1);
  const std::string head = ".qxkpd-" + std::to_string(getpid()) + "-";
  EXPECT_EQ(name.rfind(head, 0), 0u) << name;
  // For process 4321 the head ".qxkpd-4321-" has 12 characters, and the six random ones make 18.
  EXPECT_EQ(name.size(), head.size() + 6) << name;
}

TEST(FilesTest, OnlyTheDirectoriesOfEndedOwnersAreRemoved) {
  // By the folder's path, and from names read before, which follow what goes.
  for (const bool from_names : {false, true}) {
    SCOPED_TRACE(from_names ? "from the names of the folder" : "by the folder's path");
    TempDir dir;
    const std::string dead = std::to_string(test_support::EndedProcessId());
    // The parent process stands for a running owner other than this process.
    const std::string alive = std::to_string(getppid());
    const std::string self = std::to_string(getpid());
    WriteFile(dir.Sub(".qxkpd-" + dead + "-a1B2c3/Unit.o"), "partial");
    WriteFile(dir.Sub(".qxkpd-" + dead + "-ZZZZZZ/deep/Unit.ppu"), "partial");
    const std::vector<std::string> kept = {
        ".other-" + dead + "-a1B2c3",  // another tag
        ".qxkpd-" + alive + "-a1B2c3",
        ".qxkpd-" + self + "-a1B2c3",
        ".qxkpd-a1B2c3",             // made before the names held an owner
        ".qxkpd-" + dead + "-a1B2",  // not the form the directories have
        ".qxkpd-" + dead + "x-a1B2c3",
    };
    for (const std::string& name : kept) WriteFile(dir.Sub(name + "/Unit.o"), "");
    // This name and the link's below have the full form with a dead owner, so only the kind of
    // entry can save them.
    WriteFile(dir.Sub(".qxkpd-" + dead + "-file00"), "a file, not a directory");
    // The link leads to a directory that must stay; the last check of the loop would fail if
    // removal followed it.
    ASSERT_EQ(symlink(dir.Sub(".qxkpd-" + alive + "-a1B2c3").c_str(),
                      dir.Sub(".qxkpd-" + dead + "-link00").c_str()),
              0);

    // Read only after the tree is complete, since the object does not notice later changes on
    // disk.
    FolderNames names(dir.path());
    if (from_names) {
      RemoveAbandonedTempDirectories(names, "qxkpd");
    } else {
      // This way works from the path alone and leaves `names` as it was, so `names` is compared
      // only in the other pass.
      platform::RemoveAbandonedOwnedFolders(dir.path(), "qxkpd");
    }

    std::vector<std::string> expected = kept;
    expected.push_back(".qxkpd-" + dead + "-file00");
    expected.push_back(".qxkpd-" + dead + "-link00");
    // The vectors are compared element by element, and Names() gives byte order.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(test_support::ListDir(dir.path()), expected);
    if (from_names) {
      EXPECT_EQ(names.Names(), expected);
    }
    EXPECT_TRUE(test_support::FileExists(dir.Sub(".qxkpd-" + alive + "-a1B2c3/Unit.o")));
  }
}

}  // namespace
}  // namespace kpplugin
