/*
 * Checks the in-memory listing of one folder: how it finds names regardless of letter case, and
 * how it stays in step with the disk. The first three tests work on the listing alone, reading a
 * real folder once or feeding it through Add and Remove. The last two pass it to the copy, write
 * and move helpers, then compare it with a fresh ListDir, so a helper that changes the disk but
 * not the listing fails here.
 */
#include "common/folder_names.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/files.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace kpplugin {
namespace {

using test_support::ListDir;
using test_support::ReadFile;
using test_support::TempDir;
using test_support::WriteFile;

using Names = std::vector<std::string>;

TEST(FolderNamesTest, KnowsTheSpellingsOfEachNameInByteOrder) {
  TempDir dir;
  WriteFile(dir.Sub("unit.ppu"), "");
  WriteFile(dir.Sub("UNIT.PPU"), "");
  WriteFile(dir.Sub("Unit.ppu"), "");
  WriteFile(dir.Sub("other.o"), "");
  ASSERT_EQ(mkdir(dir.Sub("Sub").c_str(), 0755), 0);
  ASSERT_EQ(symlink("other.o", dir.Sub("link.o").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", dir.Sub("dangling").c_str()), 0);
  const FolderNames names(dir.path());
  EXPECT_EQ(names.dir(), dir.path());
  // Byte order puts capitals before small letters: "UNIT.PPU" precedes "Unit.ppu" because N (0x4E)
  // is below n (0x6E), and "dangling" follows both.
  EXPECT_EQ(names.Names(),
            (Names{"Sub", "UNIT.PPU", "Unit.ppu", "dangling", "link.o", "other.o", "unit.ppu"}));
  EXPECT_EQ(names.Spellings("uNiT.pPu"), (Names{"UNIT.PPU", "Unit.ppu", "unit.ppu"}));
  EXPECT_EQ(names.Spellings("missing"), Names{});
  // An exact spelling wins, as in ResolveCaseBlind; otherwise the first in byte order.
  EXPECT_EQ(names.Resolve("Unit.ppu"), "Unit.ppu");
  // No entry is spelled this way and three match without regard to case, so the first of them in
  // byte order is the answer.
  EXPECT_EQ(names.Resolve("unit.PPU"), "UNIT.PPU");
  EXPECT_EQ(names.Resolve("sub"), "Sub");
  EXPECT_EQ(names.Resolve("missing"), std::nullopt);
  EXPECT_TRUE(names.Has("Unit.ppu"));
  EXPECT_FALSE(names.Has("uNit.ppu"));
  for (const std::string& name : names.Names()) {
    // The entries include a folder, a link to a file and a link to nothing, so the listing must
    // agree with the path-based check on each kind.
    EXPECT_EQ(names.IsRegularFile(name), IsRegularFile(dir.Sub(name))) << name;
  }
  EXPECT_FALSE(names.IsRegularFile("missing"));
  EXPECT_TRUE(FolderNames(dir.Sub("missing")).Names().empty());
}

TEST(FolderNamesTest, FollowsWhatIsAddedAndRemoved) {
  TempDir dir;
  FolderNames names(dir.path());
  // The folder on disk stays empty throughout; the names and their kinds come from these calls
  // alone.
  names.Add("B.ppu");
  names.Add("b.ppu");
  names.Add("B.ppu");  // twice
  names.Add("Work", false);
  EXPECT_EQ(names.Names(), (Names{"B.ppu", "Work", "b.ppu"}));
  EXPECT_TRUE(names.IsRegularFile("b.ppu"));
  EXPECT_FALSE(names.IsRegularFile("Work"));
  // One removal undoes both additions of this spelling, which leaves "b.ppu" as the only match
  // below.
  names.Remove("B.ppu");
  names.Remove("missing");
  EXPECT_EQ(names.Resolve("B.PPU"), "b.ppu");
  names.Remove("b.ppu");
  EXPECT_EQ(names.Resolve("B.PPU"), std::nullopt);
  EXPECT_EQ(names.Names(), Names{"Work"});
}

// A status kept for a name holds until that entry is added or removed again.
TEST(FolderNamesTest, KeepsAStatusUntilTheEntryChanges) {
  TempDir dir;
  WriteFile(dir.Sub("A.ppu"), "");
  WriteFile(dir.Sub("B.ppu"), "");
  FolderNames names(dir.path());
  struct stat status {};
  // The files are empty, so a size of 7 can only come from the kept status, not from a new look at
  // the disk.
  status.st_size = 7;
  names.KeepStatus("A.ppu", status);
  names.KeepStatus("B.ppu", status);
  names.KeepStatus("a.ppu", status);  // no entry of that spelling
  names.KeepStatus("C.ppu", status);
  ASSERT_NE(names.KeptStatus("A.ppu"), nullptr);
  EXPECT_EQ(names.KeptStatus("A.ppu")->st_size, 7);
  EXPECT_EQ(names.KeptStatus("a.ppu"), nullptr);
  EXPECT_EQ(names.KeptStatus("C.ppu"), nullptr);
  // The entry is already listed, yet adding it again must drop its status, since the file behind
  // the name may have been replaced.
  names.Add("A.ppu");
  names.Remove("B.ppu");
  EXPECT_EQ(names.KeptStatus("A.ppu"), nullptr);
  EXPECT_EQ(names.KeptStatus("B.ppu"), nullptr);
}

TEST(FolderNamesTest, PlacingAFileReplacesEveryOtherSpelling) {
  TempDir dir;
  WriteFile(dir.Sub("kpsystem.kpu"), "old");
  WriteFile(dir.Sub("KPSYSTEM.KPU"), "older");
  WriteFile(dir.Sub("KpSystem.ppu"), "unit");
  WriteFile(dir.Sub("from"), "moved");
  FolderNames names(dir.path());
  std::string error;
  // Both other spellings of the target go, while "KpSystem.ppu", the source, stays because its
  // extension differs.
  ASSERT_TRUE(CopyFileReplacing(dir.Sub("KpSystem.ppu"), names, "KpSystem.KPU", &error)) << error;
  EXPECT_EQ(ListDir(dir.path()), (Names{"KpSystem.KPU", "KpSystem.ppu", "from"}));
  EXPECT_EQ(names.Names(), ListDir(dir.path()));
  EXPECT_EQ(ReadFile(dir.Sub("KpSystem.KPU")), "unit");

  // The same name placed again, and another spelling of it.
  ASSERT_TRUE(WriteFileReplacing(names, "KpSystem.KPU", "again", &error)) << error;
  EXPECT_EQ(ReadFile(dir.Sub("KpSystem.KPU")), "again");
  // The source lies in the listed folder too, so "from" has to leave the listing along with the
  // old spelling.
  ASSERT_TRUE(MoveFileReplacing(dir.Sub("from"), names, "KPSYSTEM.kpu", &error)) << error;
  EXPECT_EQ(ListDir(dir.path()), (Names{"KPSYSTEM.kpu", "KpSystem.ppu"}));
  EXPECT_EQ(names.Names(), ListDir(dir.path()));
  EXPECT_EQ(ReadFile(dir.Sub("KPSYSTEM.kpu")), "moved");
  EXPECT_EQ(names.Resolve("kpsystem.KPU"), "KPSYSTEM.kpu");
}

TEST(FolderNamesTest, AFailedPlacementLeavesNoTemporaryFile) {
  TempDir dir;
  WriteFile(dir.Sub("A.KRF"), "old");
  FolderNames names(dir.path());
  std::string error;
  EXPECT_FALSE(CopyFileReplacing(dir.Sub("missing"), names, "A.KRF", &error));
  EXPECT_NE(error.find("missing"), std::string::npos);
  EXPECT_FALSE(MoveFileReplacing(dir.Sub("missing"), names, "a.krf", &error));
  EXPECT_EQ(ListDir(dir.path()), Names{});  // the other spelling went before the move failed
  EXPECT_EQ(names.Names(), Names{});
  // This folder was never created, so the write has nowhere to go and must not create it either.
  FolderNames gone(dir.Sub("gone"));
  EXPECT_FALSE(WriteFileReplacing(gone, "A.KRF", "data", &error));
  EXPECT_EQ(ListDir(dir.path()), Names{});
}

}  // namespace
}  // namespace kpplugin
