/*
 * Runs the threaded placing against a real output folder and compares three views of the result:
 * the indices reported as placed, the names the FolderNames object holds, and what is on disk. The
 * fixture's helper does the run and the checks that hold for success and failure alike; the tests
 * then look at bytes, modes, spellings and the error text. Sources and output lie in separate
 * folders, so a temporary file left behind shows up in the output listing.
 */
#include "common/copy_placing.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/folder_names.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace kpplugin {
namespace {

using test_support::ListDir;
using test_support::ReadFile;
using test_support::TempDir;
using test_support::WriteFile;

using Names = std::vector<std::string>;

// A folder of sources "u<i>.ppu" and an empty output folder.
class CopyPlacingTest : public ::testing::Test {
 protected:
  void SetUp() override { test_support::MakeDirs(dir_.Sub("out")); }

  std::string Source(std::size_t i) const { return dir_.Sub("src/u" + std::to_string(i) + ".ppu"); }
  std::string Out(const std::string& name) const { return dir_.Sub("out/" + name); }

  // Places the copies named `names` of the sources of the same index; the
  // indices that were told placed, in the order told.
  std::vector<std::size_t> PlaceAll(const Names& names, bool* ok, std::string* error) {
    FolderNames folder(dir_.Sub("out"));
    std::vector<std::size_t> placed;
    *ok = PlaceCopies(
        folder, names.size(),
        [&](std::size_t i) {
          return CopyOrder{Source(i), names[i]};
        },
        [&](std::size_t i, const CopyOrder& copy) {
          EXPECT_EQ(copy.name, names[i]);
          // The name must already be recorded when the callback runs, not only once the whole
          // placing has ended.
          EXPECT_TRUE(folder.Has(copy.name)) << copy.name;
          placed.push_back(i);
        },
        error);
    for (const std::string& name : folder.Names()) {
      EXPECT_TRUE(test_support::FileExists(Out(name))) << name << " is no longer there";
    }
    // The names in memory must match the folder after a failed placing too; a temporary file left
    // on disk would break the equality.
    EXPECT_EQ(folder.Names(), ListDir(dir_.Sub("out")));
    return placed;
  }

  TempDir dir_;
};

TEST_F(CopyPlacingTest, EveryCopyHasTheBytesOfItsSourceUnderItsName) {
  // More copies than are staged at once, so that the workers wait for room.
  constexpr std::size_t kCount = 100;
  Names names;
  std::vector<std::size_t> in_order;
  for (std::size_t i = 0; i < kCount; ++i) {
    // Length and ending differ from source to source: source 0 is just "0", source 99 has 9603 x's
    // and then "99". A copy placed under a neighbour's name is therefore noticed.
    WriteFile(Source(i), std::string(i * 97, 'x') + std::to_string(i));
    names.push_back("Unit" + std::to_string(i) + ".KPU");
    in_order.push_back(i);
  }
  bool ok = false;
  std::string error;
  EXPECT_EQ(PlaceAll(names, &ok, &error), in_order);
  ASSERT_TRUE(ok) << error;
  Names expected = names;
  // Placing order is not name order: Unit10.KPU sorts before Unit2.KPU.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ListDir(dir_.Sub("out")), expected);  // and nothing staged left behind
  for (std::size_t i = 0; i < kCount; ++i) {
    EXPECT_EQ(ReadFile(Out(names[i])), ReadFile(Source(i))) << names[i];
    struct stat st;
    ASSERT_EQ(stat(Out(names[i]).c_str(), &st), 0);
    // Temporary files made by mkostemp start as 0600, so this shows that the mode was widened
    // before the rename.
    EXPECT_EQ(st.st_mode & 07777, 0644u) << names[i];
  }
}

TEST_F(CopyPlacingTest, AnEarlierFileOfTheNameIsReplacedAndOtherSpellingsGo) {
  WriteFile(Source(0), "new A");
  WriteFile(Source(1), "new B");
  WriteFile(Out("A.KPU"), "old A");
  WriteFile(Out("a.kpu"), "old a");
  WriteFile(Out("b.Kpu"), "old b");
  // Begins with the wanted name but is not a spelling of it, so it has to survive.
  WriteFile(Out("B.KPU.o"), "another name");
  bool ok = false;
  std::string error;
  EXPECT_EQ(PlaceAll({"A.KPU", "B.KPU"}, &ok, &error), (std::vector<std::size_t>{0, 1}));
  ASSERT_TRUE(ok) << error;
  EXPECT_EQ(ListDir(dir_.Sub("out")), (Names{"A.KPU", "B.KPU", "B.KPU.o"}));
  EXPECT_EQ(ReadFile(Out("A.KPU")), "new A");
  EXPECT_EQ(ReadFile(Out("B.KPU")), "new B");
}

TEST_F(CopyPlacingTest, TheFirstCopyThatFailsEndsThePlacing) {
  constexpr std::size_t kCount = 40;
  constexpr std::size_t kMissing = 20;
  Names names;
  for (std::size_t i = 0; i < kCount; ++i) {
    // Sources 21 to 39 are good and may have been copied to temporary files before copy 20 fails;
    // those files must be gone afterwards.
    if (i != kMissing) WriteFile(Source(i), "unit " + std::to_string(i));
    names.push_back("Unit" + std::to_string(i) + ".KPU");
  }
  bool ok = true;
  std::string error;
  const std::vector<std::size_t> placed = PlaceAll(names, &ok, &error);
  EXPECT_FALSE(ok);
  // The copy on the worker gives no text; the message comes from the second try on the calling
  // thread.
  EXPECT_EQ(error, "cannot read " + Source(kMissing) + ": No such file or directory");
  std::vector<std::size_t> before;
  Names expected;
  for (std::size_t i = 0; i < kMissing; ++i) {
    before.push_back(i);
    expected.push_back(names[i]);
  }
  EXPECT_EQ(placed, before);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ListDir(dir_.Sub("out")), expected);  // the later copies are not there
}

}  // namespace
}  // namespace kpplugin
