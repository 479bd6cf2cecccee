#include "kpd/opened_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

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
  OpenedFiles opened({dir.Sub("out"), dir.Sub("lib"), dir.Sub("out"), dir.Sub("no/such")});
  Open(dir.Sub("out/KpB.ppu"));
  Open(dir.Sub("lib/KpC.ppu"));
  Open(dir.Sub("lib/sub/KpD.ppu"));  // below a watched folder
  Open(dir.Sub("other/KpE.ppu"));
  opened.Collect();
  Open(dir.Sub("lib/KpC.ppu"));
  EXPECT_EQ(opened.Paths(),
            (std::set<std::string>{dir.Sub("out/KpB.ppu"), dir.Sub("lib/KpC.ppu")}));
}

TEST(OpenedFilesTest, AFolderThatGoesLeavesItUnknown) {
  test_support::TempDir dir;
  test_support::WriteFile(dir.Sub("out/KpA.ppu"), "PPU");
  OpenedFiles opened({dir.Sub("out")});
  Open(dir.Sub("out/KpA.ppu"));
  std::filesystem::remove_all(dir.Sub("out"));
  EXPECT_FALSE(opened.Paths());
}

}  // namespace
}  // namespace qxkpd
