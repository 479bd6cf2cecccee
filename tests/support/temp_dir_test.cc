/*
 * Checks directory trees on the real disk: that removing a temporary directory copes with
 * read-only parts and stops at links, and that SetUpProgramDir makes true copies under the wanted
 * names.
 */
#include "support/temp_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/program_dir.h"

namespace test_support {
namespace {

TEST(TempDirTest, RemovesReadOnlyTreesButNotWhatLinksPointTo) {
  TempDir outside;
  WriteFile(outside.Sub("keep.txt"), "keep");
  std::string removed;
  {
    TempDir temp;
    removed = temp.path();
    EXPECT_EQ(temp.dir(), temp.path() + "/");
    WriteFile(temp.Sub("ro/inner/file.txt"), "data");
    // Without the write bit a directory's entries cannot be removed (except by root), so the
    // cleanup must first give the bit back.
    chmod(temp.Sub("ro/inner").c_str(), 0500);
    chmod(temp.Sub("ro").c_str(), 0500);
    // The link leads to a directory with a file in it; a removal that followed it would delete
    // keep.txt.
    ASSERT_EQ(symlink(outside.path().c_str(), temp.Sub("link").c_str()), 0);
  }
  EXPECT_FALSE(FileExists(removed));
  EXPECT_EQ(ReadFile(outside.Sub("keep.txt")), "keep");
}

TEST(ProgramDirTest, CopiesTheExecutableWithItsModeAndTheFilesUnderTheirNames) {
  TempDir source, program;
  WriteFile(source.Sub("tool"), "#!/bin/sh\n");
  chmod(source.Sub("tool").c_str(), 0755);
  WriteFile(source.Sub("libx.so"), "library");
  std::string copied =
      SetUpProgramDir(program.path(), source.Sub("tool"), {{source.Sub("libx.so"), "QXKPD10.DLL"}});
  EXPECT_EQ(copied, program.Sub("tool"));
  struct stat info;
  // lstat does not follow links, so a link would not pass as a regular file.
  ASSERT_EQ(lstat(copied.c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));  // a copy, not a link
  EXPECT_EQ(info.st_mode & 0777, 0755u);
  EXPECT_EQ(ReadFile(program.Sub("QXKPD10.DLL")), "library");
  EXPECT_THROW(SetUpProgramDir(program.path(), source.Sub("missing"), {}), std::runtime_error);
}

}  // namespace
}  // namespace test_support
