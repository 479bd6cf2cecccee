/*
 * Checks the listing, the comparison and the naming of compiled units separately. The comparison
 * runs on maps built by hand, so no file times are involved, while the listing runs on real files
 * in a temporary directory. The naming is a table of headings and expected spellings.
 */
#include "kpd/unit_outputs.h"

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/temp_dir.h"

namespace qxkpd {
namespace {

kpplugin::FileVersion Version(long long modified, long long size, uint64_t inode) {
  kpplugin::FileVersion version;
  version.modified = modified;
  version.size = size;
  version.inode = inode;
  return version;
}

TEST(UnitOutputsTest, WrittenUnitsAreTheNewAndTheChanged) {
  // Each file that stays differs in at most one field from its entry in `after`, so leaving the
  // time, the size or the inode out of the comparison would fail on exactly one name. KpGone.ppu
  // must not appear in the result.
  const UnitFiles before = {{"KpSame.ppu", Version(10, 100, 1)},
                            {"KpTime.ppu", Version(10, 100, 2)},
                            {"KpSize.ppu", Version(10, 100, 3)},
                            {"KpNode.ppu", Version(10, 100, 4)},
                            {"KpGone.ppu", Version(10, 100, 5)}};
  const UnitFiles after = {{"KpSame.ppu", Version(10, 100, 1)},
                           {"KpTime.ppu", Version(11, 100, 2)},
                           {"KpSize.ppu", Version(10, 101, 3)},
                           {"KpNode.ppu", Version(10, 100, 9)},
                           {"KpNew.ppu", Version(12, 10, 6)}};
  EXPECT_EQ(WrittenUnitFiles(before, after),
            (std::vector<std::string>{"KpNew.ppu", "KpNode.ppu", "KpSize.ppu", "KpTime.ppu"}));
}

TEST(UnitOutputsTest, ListsOnlyUnitFiles) {
  test_support::TempDir dir;
  test_support::WriteFile(dir.Sub("KpDB.ppu"), "PPU");
  test_support::WriteFile(dir.Sub("OTHER.PPU"), "PPU");
  test_support::WriteFile(dir.Sub("KpDB.o"), "ELF");
  test_support::WriteFile(dir.Sub("KpDB.KPU"), "PPU");
  // A directory with a matching extension must be dropped, which leaves two of the five entries.
  test_support::MakeDirs(dir.Sub("folder.ppu"));
  UnitFiles units = ListUnitFiles(dir.path());
  ASSERT_EQ(units.size(), 2u);
  // The map sorts by bytes, so "KpDB.ppu" comes before "OTHER.PPU"; its size of 3 is the length of
  // "PPU".
  EXPECT_EQ(units.begin()->first, "KpDB.ppu");
  EXPECT_EQ(units.begin()->second.size, 3);
  EXPECT_EQ(units.rbegin()->first, "OTHER.PPU");
  // The same from the folder's names read before.
  EXPECT_EQ(ListUnitFiles(kpplugin::FolderNames(dir.path())), units);
}

struct NameCase {
  const char* ppu;
  std::optional<PascalHeader> heading;
  const char* name;
};

TEST(UnitOutputsTest, CopiesAreNamedAsTheHeadingSpellsTheUnit) {
  // The dotted name shows that only the last extension is cut: "Kp.Dotted.ppu" has the stem
  // "Kp.Dotted", which matches the heading but for case.
  const NameCase cases[] = {
      {"kpincl.ppu", PascalHeader{ModuleKind::kUnit, "KpIncl"}, "KpIncl"},
      {"KPUPPER.ppu", PascalHeader{ModuleKind::kUnit, "KPUPPER"}, "KPUPPER"},
      {"Kp.Dotted.ppu", PascalHeader{ModuleKind::kUnit, "kp.dotted"}, "kp.dotted"},
      // Nothing to go by: the .ppu's own name, which is the source file's.
      {"KpNoHead.ppu", std::nullopt, "KpNoHead"},
      {"KpOther.ppu", PascalHeader{ModuleKind::kUnit, "Another"}, "KpOther"},
      {"KpProg.ppu", PascalHeader{ModuleKind::kProgram, "kpprog"}, "KpProg"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.ppu);
    EXPECT_EQ(UnitOutputName(c.ppu, c.heading), c.name);
  }
}

}  // namespace
}  // namespace qxkpd
