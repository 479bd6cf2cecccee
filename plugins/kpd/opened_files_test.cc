#include "kpd/opened_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/files.h"
#include "support/temp_dir.h"

namespace qxkpd {
namespace {

void Open(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0) << path;
  close(fd);
}

TEST(OpenedFilesTest, NamesWhatWasOpenedInTheWatchedFolders) {
  test_support::TempDir dir;
  test_support::WriteFile(dir.Sub("out/KpA.ppu"), "PPU");
  test_support::WriteFile(dir.Sub("out/KpB.ppu"), "PPU");
  test_support::WriteFile(dir.Sub("lib/KpC.ppu"), "PPU");
  test_support::WriteFile(dir.Sub("lib/sub/KpD.ppu"), "PPU");
  test_support::WriteFile(dir.Sub("other/KpE.ppu"), "PPU");
  Open(dir.Sub("out/KpA.ppu"));  // before the watch
  // The folder given twice and the one that does not exist must not make the result unknown.
  OpenedFiles opened({dir.Sub("out"), dir.Sub("lib"), dir.Sub("out"), dir.Sub("no/such")});
  Open(dir.Sub("out/KpB.ppu"));
  Open(dir.Sub("lib/KpC.ppu"));
  Open(dir.Sub("lib/sub/KpD.ppu"));  // below a watched folder
  Open(dir.Sub("other/KpE.ppu"));
  // Takes the first events out of the queue, so Paths has to add the later ones to them. KpC.ppu
  // is opened on both sides of this call and is still named once.
  opened.Collect();
  Open(dir.Sub("lib/KpC.ppu"));
  EXPECT_EQ(opened.Paths(),
            (std::set<std::string>{dir.Sub("out/KpB.ppu"), dir.Sub("lib/KpC.ppu")}));
}

// Removing the folder ends its watch, which the kernel reports as an event. The open seen before
// is then withheld too, as the list may be incomplete.
TEST(OpenedFilesTest, AFolderThatGoesLeavesItUnknown) {
  test_support::TempDir dir;
  test_support::WriteFile(dir.Sub("out/KpA.ppu"), "PPU");
  OpenedFiles opened({dir.Sub("out")});
  Open(dir.Sub("out/KpA.ppu"));
  std::filesystem::remove_all(dir.Sub("out"));
  EXPECT_FALSE(opened.Paths());
}

TEST(OpenedFilesTest, EachWatchingSeesOnlyItsOwnFoldersFromItsStart) {
  test_support::TempDir dir;
  test_support::WriteFile(dir.Sub("out/KpA.ppu"), "PPU");
  test_support::WriteFile(dir.Sub("lib/KpC.ppu"), "PPU");
  test_support::WriteFile(dir.Sub("next/KpN.ppu"), "PPU");
  {
    OpenedFiles first({dir.Sub("out"), dir.Sub("lib")});
    Open(dir.Sub("out/KpA.ppu"));
    EXPECT_EQ(first.Paths(), (std::set<std::string>{dir.Sub("out/KpA.ppu")}));
  }
  Open(dir.Sub("lib/KpC.ppu"));  // between two watchings
  // A folder of the same name in the place of one watched before.
  std::filesystem::rename(dir.Sub("lib"), dir.Sub("old"));
  // The old folder still has its watch under its new name until `second` begins and removes it.
  std::filesystem::rename(dir.Sub("next"), dir.Sub("lib"));
  {
    OpenedFiles second({dir.Sub("lib")});
    Open(dir.Sub("lib/KpN.ppu"));
    Open(dir.Sub("out/KpA.ppu"));  // watched before, not now
    Open(dir.Sub("old/KpC.ppu"));
    EXPECT_EQ(second.Paths(), (std::set<std::string>{dir.Sub("lib/KpN.ppu")}));
  }
  Open(dir.Sub("lib/KpN.ppu"));
  OpenedFiles third({dir.Sub("lib"), dir.Sub("out")});
  // The open just before `third` still met a live watch; its event must be drained, not reported.
  EXPECT_EQ(third.Paths(), std::set<std::string>{});
  Open(dir.Sub("out/KpA.ppu"));
  EXPECT_EQ(third.Paths(), (std::set<std::string>{dir.Sub("out/KpA.ppu")}));
}

// The watches this process holds in all its change queues, as the kernel
// lists them for each queue's descriptor.
int WatchesHeld() {
  int watches = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fdinfo")) {
    std::ifstream info(entry.path());
    for (std::string line; std::getline(info, line);) {
      if (line.rfind("inotify wd:", 0) == 0) ++watches;
    }
  }
  return watches;
}

// Between compiles the library holds no watch: unloading it then does not
// wait for the kernel to let go of them.
TEST(OpenedFilesTest, NoWatchOutlivesItsWatching) {
  test_support::TempDir dir;
  test_support::WriteFile(dir.Sub("out/KpA.ppu"), "PPU");
  test_support::WriteFile(dir.Sub("lib/KpC.ppu"), "PPU");
  const int before = WatchesHeld();
  {
    OpenedFiles opened({dir.Sub("out"), dir.Sub("lib")});
    EXPECT_EQ(WatchesHeld(), before + 2);
  }
  EXPECT_EQ(WatchesHeld(), before);
}

}  // namespace
}  // namespace qxkpd
