// make install into a temporary prefix: the layout it leaves, and the
// installed programs run through their links in PREFIX/bin. One test, so that
// no two installs of the same build directory run at the same time.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "sample_tree.h"
#include "support/files.h"
#include "support/pty_run.h"
#include "support/temp_dir.h"

namespace sample_build_test {
namespace {

using test_support::FileExists;
using test_support::ReadFile;

bool IsSymlink(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(InstallTest, InstalledProgramsRunFromTheirLinks) {
  test_support::TempDir prefix;
  const std::string program_dir = prefix.Sub("lib/qxorvel");
  const test_support::PipedResult install = test_support::RunPiped(
      {SAMPLE_BUILD_CMAKE, "--install", SAMPLE_BUILD_BINARY_DIR, "--prefix", prefix.path()}, "", {},
      "");
  ASSERT_EQ(install.exit_code, 0) << install.out << install.err;

  for (const char* name :
       {"marbuild", "kprinstaller", "QXKPD10.DLL", "QXRCD10.DLL", "KPDLL25.DLL", "KPDLL30.DLL"}) {
    EXPECT_TRUE(FileExists(program_dir + "/" + name)) << name;
  }
  for (const char* name : {"marbuild", "kprinstaller"}) {
    const std::string link = prefix.Sub("bin/") + name;
    EXPECT_TRUE(IsSymlink(link)) << name;
    EXPECT_EQ(access(link.c_str(), X_OK), 0) << name;
  }
  for (const char* page : {"marbuild.1", "kprinstaller.1"}) {
    const std::string path = prefix.Sub("share/man/man1/") + page;
    ASSERT_TRUE(FileExists(path)) << page;
    EXPECT_EQ(ReadFile(path).rfind(".TH ", 0), 0u) << page;
  }

  test_support::PipedOptions closed_input;
  closed_input.close_stdin = true;
  const test_support::PipedResult installer =
      test_support::RunPiped({prefix.Sub("bin/kprinstaller")}, "", {}, "", closed_input);
  EXPECT_EQ(installer.exit_code, 1);
  EXPECT_NE(installer.out.find("end of input: nothing changed"), std::string::npos)
      << installer.out;

  if (!FpcOnPath()) GTEST_SKIP() << "fpc is not installed";
  // Started through the link from another working directory, with the tree
  // given relative to it: the program directory is where the link leads.
  test_support::TempDir work;
  CopyTree(SampleTreeDir(), work.Sub("tree"));
  const test_support::PipedResult build =
      test_support::RunPiped({prefix.Sub("bin/marbuild"), "tree"}, "", {}, work.path());

  EXPECT_EQ(build.exit_code, 0) << build.out << build.err;
  EXPECT_TRUE(EndsWith(build.out, "QXOrvel generated\n")) << build.out;
  EXPECT_TRUE(IsElfFile(work.Sub("tree/Bin/OS2/QXOrvel.EXE")));
  const std::string log_path = program_dir + "/MARBUILD.LOG";
  ASSERT_TRUE(FileExists(log_path));
  EXPECT_TRUE(LogHasRecord(ReadFile(log_path), "Log gestartet: " + log_path));
  EXPECT_FALSE(FileExists(work.Sub("MARBUILD.LOG")));
}

}  // namespace
}  // namespace sample_build_test
