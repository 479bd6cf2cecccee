// The kept names must answer as a fresh read of the folder would, after
// every kind of change, whoever makes it.
#include "platform/posix_folder_names.h"

#include "platform/folder_listing.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "support/temp_dir.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// A lookup's result as one value, so that a comparison covers both parts.
struct Answer {
  bool found = false;
  std::string match;
  bool operator==(const Answer&) const = default;
};

// Kept asks the one names_ object of the test, so its state carries over from call to call; Read
// lists the folder anew and is the yardstick.
class PosixFolderNamesTest : public testing::Test {
 protected:
  std::string Path(const std::string& name) const { return temp_.path() + "/" + name; }
  void Make(const std::string& name) { std::ofstream(Path(name)) << name; }
  Answer Kept(const std::string& dir, const std::string& name) {
    Answer answer;
    answer.found = names_.Find(dir, name, &answer.match);
    return answer;
  }
  static Answer Read(const std::string& dir, const std::string& name) {
    Answer answer;
    answer.found = FindInFolderCaseBlind(dir, name, &answer.match);
    return answer;
  }

  test_support::TempDir temp_;
  PosixFolderNames names_;
};

TEST_F(PosixFolderNamesTest, FindsTheFirstSpellingInByteOrder) {
  for (const char* name : {"unit.kpu", "Unit.KPU", "UNIT.kpu", "other"}) Make(name);
  // Capitals sort before small letters: UNIT.kpu beats Unit.KPU at the second byte, N before n.
  EXPECT_EQ(Kept(temp_.path(), "uNiT.KpU"), (Answer{true, "UNIT.kpu"}));
  EXPECT_EQ(Kept(temp_.path(), "OTHER"), (Answer{true, "other"}));
  // Answer{} also demands that match stays empty when nothing is found.
  EXPECT_EQ(Kept(temp_.path(), "missing"), Answer{});
  EXPECT_EQ(Kept(temp_.path() + "/nowhere", "x"), Answer{});
}

TEST_F(PosixFolderNamesTest, AnswersAsAFreshReadAfterEachChange) {
  fs::create_directory(Path("lib"));
  const std::string lib = Path("lib");
  Make("lib/b.kpu");
  // Without this lookup the first step would read the folder with its change already made, and no
  // event would be tested.
  Kept(lib, "b.kpu");  // the folder's names are kept from here on
  struct Step {
    const char* what;
    std::function<void()> change;
    const char* name;
  };
  // The order matters, as each step starts from the folder the one before left: the lookup of
  // c.KPU changes nothing and relies on the rename just before it.
  const std::vector<Step> steps = {
      {"a new file", [&] { Make("lib/A.KPU"); }, "a.kpu"},
      {"a second spelling that sorts first", [&] { Make("lib/A.Kpu"); }, "a.kpu"},
      {"the first spelling removed", [&] { fs::remove(Path("lib/A.KPU")); }, "a.kpu"},
      {"a file renamed within the folder",
       [&] { fs::rename(Path("lib/b.kpu"), Path("lib/C.kpu")); }, "B.KPU"},
      {"the renamed file under its new name", [] {}, "c.KPU"},
      {"a file moved in from outside",
       [&] {
         // Made outside lib, so that the watch on lib sees a move in and no create.
         Make("outside.kpu");
         fs::rename(Path("outside.kpu"), Path("lib/Outside.kpu"));
       },
       "OUTSIDE.KPU"},
      {"a file moved out", [&] { fs::rename(Path("lib/Outside.kpu"), Path("away.kpu")); },
       "outside.kpu"},
      {"a folder made", [&] { fs::create_directory(Path("lib/Sub")); }, "SUB"},
      {"a file made by another process",
       [&] { ASSERT_EQ(std::system(("touch '" + lib + "/Other.KPU'").c_str()), 0); }, "other.kpu"},
      {"the folder replaced by another of the same path",
       [&] {
         // The old folder lives on as old-lib; its names would still answer A.Kpu, where the new
         // folder holds a.KPU.
         fs::rename(lib, Path("old-lib"));
         fs::create_directory(lib);
         Make("lib/a.KPU");
       },
       "A.KPU"},
      {"the folder removed", [&] { fs::remove_all(lib); }, "a.kpu"},
      {"the folder made again",
       [&] {
         fs::create_directory(lib);
         Make("lib/a.kpu");
       },
       "A.kpu"},
  };
  for (const Step& step : steps) {
    step.change();
    EXPECT_EQ(Kept(lib, step.name), Read(lib, step.name)) << step.what;
  }
}

TEST_F(PosixFolderNamesTest, StaysRightWhenMoreFoldersAreSearchedThanItKeeps) {
  // With 64 kept, 72 folders are searched: after the first round d8 to d71 remain, and in the
  // second d0 pushes out d8, so each folder is gone again before its turn.
  const size_t folders = PosixFolderNames::kMaxFolders + 8;
  for (size_t i = 0; i < folders; ++i) {
    fs::create_directory(Path("d" + std::to_string(i)));
    Make("d" + std::to_string(i) + "/File");
  }
  for (int round = 0; round < 2; ++round) {
    for (size_t i = 0; i < folders; ++i) {
      const std::string dir = Path("d" + std::to_string(i));
      // FILE sorts before the File of round 0, so a stale answer would differ.
      if (round == 1) Make("d" + std::to_string(i) + "/FILE");
      EXPECT_EQ(Kept(dir, "file"), Read(dir, "file")) << dir << " round " << round;
    }
  }
}

}  // namespace
}  // namespace platform
