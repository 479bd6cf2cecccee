// The test aids of the in-memory file system: arranging, faults, stamps and
// the record of operations. What it shares with the real one is in
// src/platform/file_system_test.cc.
#include "support/memory_file_system.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "support/fault_report.h"
#include "support/memory_tree_walker.h"

namespace test_support {
namespace {

namespace fault_area = test_support::fault_area;

using platform::DirEntry;
using platform::kAnyEntry;
using platform::kAnyFile;
using platform::kReadOnly;

// Both spellings must survive side by side, which shows that arranging does not match names
// case-blind. "FILE" sorts before "File" because capitals come first in byte order.
TEST(MemoryFileSystemTest, AddFileMakesParentsAndKeepsExactSpelling) {
  MemoryFileSystem fs;
  fs.AddFile("/a/b/File", "1");
  fs.AddFile("/a/b/FILE", "2", /*read_only=*/true);
  EXPECT_EQ(fs.AllPaths(), (std::vector<std::string>{"/a/", "/a/b/", "/a/b/FILE", "/a/b/File"}));
  DirEntry entry;
  ASSERT_TRUE(fs.Stat("/a/b/FILE", &entry));
  EXPECT_EQ(entry.attributes, unsigned{kReadOnly});
  EXPECT_EQ(fs.Contents("/A/B/file"), "2");  // first case variant in byte order
}

TEST(MemoryFileSystemTest, CurrentDirectoryAnchorsRelativePaths) {
  MemoryFileSystem fs;
  fs.AddFile("/work/src/x.pas", "x");
  fs.SetCurrentDirectory("/work");
  // Works on the text alone: "y" does not exist and "src/.." is simply folded away.
  EXPECT_EQ(fs.FullPath("src/../y"), "/work/y");
  EXPECT_EQ(fs.Resolve("SRC/X.PAS"), "/work/src/x.pas");
  EXPECT_TRUE(fs.Exists("src/x.pas"));
  // Just the one file: the dot entries are left out under this mask.
  EXPECT_EQ(fs.Search("src/*.*", kAnyFile).size(), 1u);
}

// Follows the limit down: 10 less 6 leaves 4, so the append stores "7890" and fails, and 0 is left
// for the write of b.
TEST(MemoryFileSystemTest, FullDiskStoresWhatFitsOnAWrite) {
  MemoryFileSystem fs;
  fs.AddDir("/d");
  fs.SetDiskLimit(10);
  EXPECT_TRUE(fs.WriteFile("/d/a", "123456"));
  EXPECT_FALSE(fs.AppendFile("/d/a", "789012"));
  EXPECT_EQ(fs.Contents("/d/a"), "1234567890");
  EXPECT_FALSE(fs.WriteFile("/d/b", "x"));
  // The file exists although its write failed, because it is created before the limit is applied.
  EXPECT_TRUE(fs.IsFile("/d/b"));
  EXPECT_EQ(fs.Contents("/d/b"), "");
  fs.ClearDiskLimit();
  EXPECT_TRUE(fs.WriteFile("/d/b", "x"));
  ReportFault(fault_area::kTestSupport, "the injected full disk of the in-memory file system",
              "a disk limit of 10 bytes: a write of 6, an append of 6, a write of 1",
              "a holds \"" + fs.Contents("/d/a") +
                  "\" (what fitted), the write of b made an "
                  "empty file and failed, as on a real full disk");
}

// Ten bytes against a limit of 9 must fail before anything changes: contents, stamp and the list
// of entries are all compared.
TEST(MemoryFileSystemTest, FullDiskFailsCopyAndReplaceWithoutATrace) {
  MemoryFileSystem fs;
  fs.AddFile("/d/source", "0123456789");
  fs.AddFile("/d/target", "old");
  const uint64_t stamp = fs.ModificationStamp("/d/target");
  fs.SetDiskLimit(9);
  EXPECT_FALSE(fs.CopyFile("/d/source", "/d/target"));
  EXPECT_FALSE(fs.CopyFile("/d/source", "/d/new"));
  EXPECT_FALSE(fs.ReplaceFile("/d/target", "0123456789"));
  EXPECT_EQ(fs.Contents("/d/target"), "old");
  EXPECT_EQ(fs.ModificationStamp("/d/target"), stamp);
  EXPECT_EQ(fs.AllPaths(), (std::vector<std::string>{"/d/", "/d/source", "/d/target"}));
  // The failed attempts used nothing: what fits still fits.
  EXPECT_TRUE(fs.ReplaceFile("/d/target", "012345678"));
  EXPECT_EQ(fs.Contents("/d/target"), "012345678");
  ReportFault(fault_area::kTestSupport, "copy and replace on the injected full disk",
              "a disk limit of 9 bytes; a copy and a replace of 10 bytes",
              Held(fs.AllPaths() == std::vector<std::string>{"/d/", "/d/source", "/d/target"},
                   "no trace of the failed ones") +
                  ", then a replace of 9 bytes gave \"" + fs.Contents("/d/target") + "\"");
}

TEST(MemoryFileSystemTest, RefusedDelete) {
  MemoryFileSystem fs;
  fs.AddFile("/d/keep", "x");
  fs.AddFile("/d/go", "x");
  // Given in another case on purpose: the name is resolved to the stored "/d/keep" before it is
  // kept.
  fs.RefuseDelete("/D/KEEP");
  EXPECT_FALSE(fs.DeleteFile("/d/keep"));
  EXPECT_TRUE(fs.DeleteFile("/d/go"));
  EXPECT_EQ(fs.AllPaths(), (std::vector<std::string>{"/d/", "/d/keep"}));
}

// One refusal has to stop the name as a source and as a target, and also the two calls that would
// put new data onto it.
TEST(MemoryFileSystemTest, RefusedRenameAlsoStopsCopyAndReplaceOntoTheName) {
  MemoryFileSystem fs;
  fs.AddFile("/d/ini", "old");
  fs.AddFile("/d/other", "other");
  fs.RefuseRename("/d/ini");
  const uint64_t stamp = fs.ModificationStamp("/d/ini");
  EXPECT_FALSE(fs.Rename("/d/ini", "/d/moved"));
  EXPECT_FALSE(fs.Rename("/d/other", "/d/ini"));
  EXPECT_FALSE(fs.CopyFile("/d/other", "/d/ini"));
  EXPECT_FALSE(fs.ReplaceFile("/d/ini", "new"));
  EXPECT_EQ(fs.Contents("/d/ini"), "old");
  EXPECT_EQ(fs.ModificationStamp("/d/ini"), stamp);
  // Writing in place renames nothing, so the refusal does not touch it.
  EXPECT_TRUE(fs.WriteFile("/d/ini", "written in place"));
  ReportFault(
      fault_area::kTestSupport, "the injected refused rename of the in-memory file system",
      "rename refused for /d/ini; rename, copy and replace onto it",
      "all refused, the stamp as it was, a write in place gave \"" + fs.Contents("/d/ini") + "\"");
}

TEST(MemoryFileSystemTest, StampsChangeOnlyWhenDataReachesTheFile) {
  MemoryFileSystem fs;
  fs.AddFile("/d/a", "x");
  const uint64_t first = fs.ModificationStamp("/d/a");
  EXPECT_NE(first, 0u);
  std::string contents;
  // Asking to read for writing only checks the read-only flag; no data is stored, so the stamp
  // must stay.
  fs.ReadFile("/d/a", /*for_writing=*/true, &contents);
  fs.Search("/d/*.*", kAnyEntry);
  EXPECT_EQ(fs.ModificationStamp("/d/a"), first);
  // The same text again: contents are not compared, so storing equal data still raises the stamp.
  fs.ReplaceFile("/d/a", "x");
  EXPECT_GT(fs.ModificationStamp("/d/a"), first);
  EXPECT_EQ(fs.ModificationStamp("/d/none"), 0u);
}

// The calls use other cases than the stored names, and the log must show the stored ones: "/d/A"
// becomes "/d/a" and "/d/sub/b" becomes "/d/Sub/b". AddFile leaves no line, since arranging is not
// logged.
TEST(MemoryFileSystemTest, RecordsChangingCalls) {
  MemoryFileSystem fs;
  fs.AddFile("/d/a", "x");
  fs.MakeDir("/d/Sub");
  fs.CopyFile("/d/A", "/d/sub/b");
  fs.DeleteFile("/d/missing");
  fs.Rename("/d/a", "/d/c");
  EXPECT_EQ(fs.operations(),
            (std::vector<std::string>{"MakeDir /d/Sub", "CopyFile /d/a -> /d/Sub/b",
                                      "DeleteFile /d/missing failed", "Rename /d/a -> /d/c"}));
  fs.ClearOperations();
  EXPECT_TRUE(fs.operations().empty());
}

TEST(MemoryFileSystemTest, LinksInsideAPathAreFollowed) {
  MemoryFileSystem fs;
  fs.AddFile("/real/dir/file", "data");
  // A relative target, counted from the link's own directory, here the root.
  fs.AddSymlink("/link", "real/dir");
  EXPECT_EQ(fs.Contents("/LINK/FILE"), "data");
  EXPECT_TRUE(fs.WriteFile("/link/new", "n"));
  EXPECT_EQ(fs.Contents("/real/dir/new"), "n");
  // Resolve corrects the case but keeps the link's name, where RealPath would give
  // "/real/dir/file".
  EXPECT_EQ(fs.Resolve("/LINK/FILE"), "/link/file");
  // Counts "file" and the "new" written above; neither has a dot, yet "*.*" matches both.
  EXPECT_EQ(fs.Search("/link/*.*", kAnyFile).size(), 2u);
}

// Runs each check on the special file and on a link to it, since a link is described by what it
// leads to.
TEST(MemoryFileSystemTest, SpecialFileIsListedButNeitherReadNorWritten) {
  MemoryFileSystem fs;
  fs.AddSpecialFile("/d/pipe");
  fs.AddSymlink("/d/link", "pipe");
  for (const char* path : {"/d/pipe", "/d/link"}) {
    SCOPED_TRACE(path);
    DirEntry entry;
    ASSERT_TRUE(fs.Stat(path, &entry));
    EXPECT_TRUE(entry.special);
    EXPECT_FALSE(entry.is_directory());
    std::string contents;
    EXPECT_FALSE(fs.ReadFile(path, /*for_writing=*/false, &contents));
    EXPECT_EQ(fs.LastError(), "Not a regular file");
    // Replacing fails on the kind of the entry, so a new file does not take the place of the
    // special one.
    EXPECT_FALSE(fs.ReplaceFile(path, "x"));
  }
  EXPECT_EQ(fs.Search("/d/*.*", kAnyFile).size(), 2u);
}

// Two links in one path: "/a" leads to "/real", and the relative "file" then counts from
// "/real/dir", where the second link really lies.
TEST(MemoryFileSystemTest, RealPathFollowsEveryLink) {
  MemoryFileSystem fs;
  fs.AddFile("/real/dir/file", "");
  fs.AddSymlink("/a", "/real");
  fs.AddSymlink("/real/dir/link", "file");
  EXPECT_EQ(fs.RealPath("/a/dir/link"), "/real/dir/file");
  EXPECT_EQ(fs.RealPath("/a/dir/missing"), "");
}

// The tree holds one link for each outcome: to a matching file inside, to a file outside, to a
// file inside whose name does not match, and to a directory.
TEST(MemoryTreeWalkerTest, OpensFilesAndFollowsOnlyLinksToMatchingFilesInside) {
  MemoryFileSystem fs;
  fs.AddFile("/t/a.kpr", "a");
  fs.AddFile("/t/.in/b.kpr", "b");
  fs.AddFile("/t/text", "t");
  fs.AddFile("/out/c.kpr", "c");
  fs.AddSymlink("/t/in.kpr", ".in/b.kpr");
  fs.AddSymlink("/t/out.kpr", "/out/c.kpr");
  fs.AddSymlink("/t/text.kpr", "text");
  fs.AddSymlink("/t/sub", "/out");
  MemoryTreeWalker walker(fs);
  std::string reason;
  const auto tree = walker.OpenTree("/T", &reason);
  ASSERT_NE(tree, nullptr);
  // The plain "a.kpr" and the three links named "*.kpr" are listed: a link is listed by its own
  // name, wherever it leads. The check of its target comes when it is opened.
  EXPECT_EQ(tree->List("*.KPR", kAnyFile).size(), 4u);
  EXPECT_EQ(tree->OpenDirectory("sub", &reason), nullptr);  // a link
  EXPECT_EQ(tree->OpenFile("out.kpr", "*.KPR").status, platform::WalkOpenStatus::kLinkOutsideTree);
  EXPECT_EQ(tree->OpenFile("text.kpr", "*.KPR").status, platform::WalkOpenStatus::kLinkNoMatch);
  platform::WalkOpen in = tree->OpenFile("in.kpr", "*.KPR");
  ASSERT_EQ(in.status, platform::WalkOpenStatus::kOpened);
  ASSERT_TRUE(in.file->Replace("new"));
  // The data went to the link's target and not into a new file in place of the link.
  EXPECT_EQ(fs.Contents("/t/.in/b.kpr"), "new");
  // A missing tree gives null with an empty reason.
  EXPECT_EQ(walker.OpenTree("/missing", &reason), nullptr);
  EXPECT_EQ(reason, "");
}

}  // namespace
}  // namespace test_support
