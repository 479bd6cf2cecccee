/*
 * Checks the short names for long folders, partly as plain text work and partly with real folders
 * and links in a temporary directory. The first tests cover the measuring: which folders fit, and
 * how much room their file names need. Next come the two directions of ShortNames, which need no
 * files. The last ones run ShortPaths::Make and look at where the links folder goes, what it
 * holds, that it disappears with the object, and which folders left by other processes are cleared
 * away.
 */
#include "kpd/short_paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/files.h"
#include "common/text_util.h"
#include "support/files.h"
#include "support/processes.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace qxkpd {
namespace {

using test_support::ListDir;
using test_support::ScopedEnv;
using test_support::TempDir;

// "/" followed by `n` letters: a folder of exactly n + 1 characters.
std::string FolderOfLength(std::size_t n) { return "/" + std::string(n - 1, 'd'); }

// `parent` with folders below it until the path is at least `length` long;
// each name stays within the 255 bytes that a folder name may have.
std::string DeepFolder(const std::string& parent, std::size_t length) {
  // Each step adds 201 characters, so the result can be well over `length`: a parent of 20 grows
  // to 221 and then 422 for a length of 300.
  std::string path = parent;
  while (path.size() < length) path += "/" + std::string(200, 'd');
  test_support::MakeDirs(path);
  return path;
}

// The pairs sit on both sides of the limit: 190 + 1 + 64 and 245 + 1 + 9 make exactly 255, and one
// character more no longer fits.
TEST(ShortPathsTest, AFolderFitsWhenItsLongestFileNameFits) {
  const struct {
    std::size_t length;
    std::size_t room;
    bool fits;
  } cases[] = {
      {190, 64, true},   {191, 64, false}, {245, 9, true},  {246, 9, false},
      {1000, 64, false}, {1, 253, true},   {1, 254, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.length) + " + " + std::to_string(c.room));
    EXPECT_EQ(FolderFits(FolderOfLength(c.length), c.room), c.fits);
    // A trailing "/" is not part of a file's name.
    EXPECT_EQ(FolderFits(FolderOfLength(c.length) + "/", c.room), c.fits);
  }
}

TEST(ShortPathsTest, TheNameRoomGrowsWithTheLongestNameOfTheFolders) {
  TempDir dir;
  test_support::WriteFile(dir.Sub("a/KpShort.pas"), "");
  // This name has 103 characters, and with the 4 kept for an extension it asks for a room of 107.
  test_support::WriteFile(dir.Sub("b/" + std::string(100, 'n') + ".pp"), "");
  // Folders inside do not count, only files.
  test_support::MakeDirs(dir.Sub("a/" + std::string(150, 'f')));
  // KpShort.pas is far below the 60 characters that the least room already covers, and the folder
  // of 150 characters is not a file.
  EXPECT_EQ(NameRoom({dir.Sub("a")}), kLeastNameRoom);
  // A folder that is not there adds nothing and does not spoil the result for the others.
  EXPECT_EQ(NameRoom({dir.Sub("a"), dir.Sub("missing")}), kLeastNameRoom);
  // The unit's .ppu is one longer than its .pp.
  EXPECT_EQ(NameRoom({dir.Sub("a"), dir.Sub("b/")}), 103u + 4u);
  // Neither the order nor naming a folder twice, with and without a slash, changes the room.
  EXPECT_EQ(NameRoom({dir.Sub("b/"), dir.Sub("a"), dir.Sub("b")}), 103u + 4u);
  // The names of a folder read before count as they are now, whether given
  // with a slash or without.
  kpplugin::FolderNames known(dir.Sub("a"));
  EXPECT_EQ(NameRoom({dir.Sub("a/"), dir.Sub("b")}, &known), 103u + 4u);
  // No such file is written to disk, so the 124 + 4 below can only come from the names held in
  // memory.
  known.Add(std::string(120, 'u') + ".pas");
  EXPECT_EQ(NameRoom({dir.Sub("a/"), dir.Sub("b")}, &known), 124u + 4u);
  kpplugin::FolderNames other(dir.Sub("b"));
  // The file itself is still on disk. Reading the folder again would give 107, so the least room
  // proves that `known` was used instead.
  other.Remove(std::string(100, 'n') + ".pp");
  EXPECT_EQ(NameRoom({dir.Sub("a"), dir.Sub("b")}, &other), kLeastNameRoom);
}

// Only regular files count, a link by what it leads to; names up to the
// floor do not count, and a folder that cannot be read has none.
TEST(ShortPathsTest, TheLongestNameIsThatOfARegularFile) {
  TempDir dir;
  const std::string folder = dir.Sub("f");
  test_support::WriteFile(folder + "/" + std::string(70, 'a') + ".pp", "");
  // Longer than any file here, so it would win if folders counted.
  test_support::MakeDirs(folder + "/" + std::string(120, 'd'));
  EXPECT_EQ(LongestNameIn(folder, 60), 73u);
  const std::string target = dir.Sub("target");
  test_support::WriteFile(target, "");
  ASSERT_EQ(symlink(target.c_str(), (folder + "/" + std::string(100, 'l')).c_str()), 0);
  // A link that leads nowhere. It is the longest of the links, so the 100 below shows that it was
  // left out.
  ASSERT_EQ(symlink(dir.Sub("none").c_str(), (folder + "/" + std::string(110, 'n')).c_str()), 0);
  EXPECT_EQ(LongestNameIn(folder, 60), 100u);
  ASSERT_EQ(unlink(target.c_str()), 0);
  // The 100-character link now leads to a folder, so the longest name falls back to the file's 73.
  test_support::MakeDirs(target);
  EXPECT_EQ(LongestNameIn(folder, 60), 73u);
  // No name is longer than 90, so the floor itself comes back; an unreadable folder gives 0
  // instead, whatever the floor.
  EXPECT_EQ(LongestNameIn(folder, 90), 90u);
  EXPECT_EQ(LongestNameIn(dir.Sub("missing"), 60), 0u);
}

// An owner of 0 means that the name is not one of a links folder. The form is checked to the
// letter because removal goes by this name, and work directories have a similar one.
TEST(ShortPathsTest, ALinksFolderNamesItsOwner) {
  const struct {
    const char* name;
    long owner;
  } cases[] = {
      {".qxkpd-links-123-AbC9xZ", 123},
      {".qxkpd-links-4194304-abcdef", 4194304},
      {".qxkpd-links-123-AbC9x", 0},           // five characters of mkdtemp
      {".qxkpd-links-123-AbC9x-", 0},          // a sign among them
      {".qxkpd-links--abcdef", 0},             // no process id
      {".qxkpd-links-12a-abcdef", 0},          // not a number
      {".qxkpd-123-abcdef", 0},                // a work directory
      {"qxkpd-links-123-abcdef", 0},           // not hidden
      {".qxkpd-links-99999999999-abcdef", 0},  // no process id either
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LinksFolderOwner(c.name), c.owner) << c.name;
  }
}

TEST(ShortPathsTest, APathTakesTheLinkOfTheLongestFolderThatHoldsIt) {
  // The second folder lies inside the first, and two of them end in a slash that must not show up
  // in the results.
  const ShortNames names("/t/L", {"/a/long", "/a/long/work/", "/b/"});
  const struct {
    const char* path;
    const char* short_path;
  } cases[] = {
      {"/a/long", "/t/L/1"},
      {"/a/long/", "/t/L/1/"},
      {"/a/long/KpDemo.pas", "/t/L/1/KpDemo.pas"},
      {"/a/long/work", "/t/L/2"},
      {"/a/long/work/QXOrvel", "/t/L/2/QXOrvel"},
      {"/a/long/worker/x", "/t/L/1/worker/x"},
      {"/a/longer/x", "/a/longer/x"},
      {"/b", "/t/L/3"},
      {"/c/x", "/c/x"},
      {"", ""},
  };
  // For "/a/long/worker/x" the second folder matches as text, but the next character is "e" and
  // not a slash, so the first folder's link is used.
  for (const auto& c : cases) {
    EXPECT_EQ(names.Short(c.path), c.short_path) << c.path;
    // What has been shortened must come back unchanged, also for paths that took no link.
    EXPECT_EQ(names.Real(names.Short(c.path)), c.path) << c.path;
  }
  EXPECT_EQ(ShortNames().Short("/a/long/x"), "/a/long/x");
}

TEST(ShortPathsTest, FpcsLinesGetTheRealFolders) {
  std::vector<std::string> folders;
  // Eleven folders bring in numbers of two digits, so "/t/L/11" could be misread as folder 1
  // followed by a "1".
  for (int i = 1; i <= 11; ++i) folders.push_back("/real/" + std::to_string(i) + "/");
  const ShortNames names("/t/L", folders);
  const struct {
    const char* line;
    const char* real;
  } cases[] = {
      {"Compiling /t/L/1/KpInet.pas", "Compiling /real/1/KpInet.pas"},
      {"/t/L/11/KpInet.pas(31,5) Error: Identifier not found \"DropPrefix\"",
       "/real/11/KpInet.pas(31,5) Error: Identifier not found \"DropPrefix\""},
      {"Warning: Object /t/L/2/a.o not found, Linking may fail !",
       "Warning: Object /real/2/a.o not found, Linking may fail !"},
      {"/t/L/3/a.pas and /t/L/4/b.inc", "/real/3/a.pas and /real/4/b.inc"},
      {"Linking /t/L/10", "Linking /real/10"},
      {"/t/L/12/x", "/t/L/12/x"},  // no twelfth folder
      {"/t/L/01/x", "/t/L/01/x"},
      {"/t/L/0/x", "/t/L/0/x"},
      {"/t/L/x", "/t/L/x"},
      {"/t/L/", "/t/L/"},
      {"/t/Lx/1/a", "/t/Lx/1/a"},
      {"/t/L/99999999999999999999999/x", "/t/L/99999999999999999999999/x"},
      {"13 lines compiled, 0.1 sec", "13 lines compiled, 0.1 sec"},
  };
  // Lines that only resemble a link stay as they are, among them a number too long for any integer
  // type.
  for (const auto& c : cases) EXPECT_EQ(names.Real(c.line), c.real) << c.line;
  EXPECT_EQ(ShortNames().Real("/t/L/1/x"), "/t/L/1/x");
}

TEST(ShortPathsTest, FoldersThatFitGetNoLinks) {
  TempDir dir;
  test_support::MakeDirs(dir.Sub("out"));
  // The work directory and TMPDIR are the same folder here, so one listing at the end shows that
  // neither place was used.
  ScopedEnv tmpdir("TMPDIR", dir.Sub("out"));
  std::string error;
  ShortPaths paths;
  ASSERT_TRUE(
      paths.Make({dir.Sub("out/"), dir.Sub("src"), dir.Sub("missing")}, dir.Sub("out"), &error))
      << error;
  EXPECT_EQ(paths.root(), "");
  EXPECT_EQ(paths.Short(dir.Sub("out/x.o")), dir.Sub("out/x.o"));
  EXPECT_TRUE(ListDir(dir.Sub("out")).empty());
}

TEST(ShortPathsTest, LongFoldersAreReachedThroughLinksThatGoWithTheObject) {
  TempDir dir;
  const std::string deep = DeepFolder(dir.path(), 300);
  test_support::WriteFile(deep + "/Src/KpDemo.pas", "unit KpDemo;");
  test_support::MakeDirs(deep + "/Out");
  const std::string missing = deep + "/Missing";
  std::string error;
  // Declared outside the block so that the path can still be checked after the object is gone.
  std::string root;
  {
    ShortPaths paths;
    // Out is given twice, once with a slash, and the temporary directory itself is short. That
    // leaves Out, Src and Missing as links 1, 2 and 3, in the order they first appear.
    ASSERT_TRUE(paths.Make({deep + "/Out/", deep + "/Src", dir.path(), deep + "/Out", missing},
                           dir.path(), &error))
        << error;
    root = paths.root();
    // Beside the work directory, where the links fit.
    ASSERT_EQ(root.rfind(dir.path() + "/.qxkpd-links-" + std::to_string(getpid()) + "-", 0), 0u)
        << root;
    // One link for each long folder, none for the short one.
    EXPECT_EQ(ListDir(root), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(kpplugin::RealPath(root + "/1"), kpplugin::RealPath(deep + "/Out"));
    EXPECT_EQ(paths.Short(deep + "/Out/"), root + "/1/");
    EXPECT_EQ(paths.Short(deep + "/Src/KpDemo.pas"), root + "/2/KpDemo.pas");
    EXPECT_EQ(test_support::ReadFile(paths.Short(deep + "/Src/KpDemo.pas")), "unit KpDemo;");
    // The folder does not exist, yet it gets a link, since creating a symbolic link does not ask
    // for its target.
    EXPECT_EQ(paths.Short(missing), root + "/3");
    EXPECT_EQ(paths.Short(dir.Sub("x")), dir.Sub("x"));
    // The aim of it all: the short folder with its slash, plus the least room for a name, stays
    // within fpc's limit.
    EXPECT_LE(paths.Short(deep + "/Out/").size() + kLeastNameRoom, kFpcNameLimit);
    EXPECT_EQ(paths.Real("Compiling " + root + "/2/KpDemo.pas"),
              "Compiling " + deep + "/Src/KpDemo.pas");
  }
  // The links go, what they lead to stays.
  EXPECT_FALSE(test_support::FileExists(root));
  // Removing the links folder must take the links themselves and not go through them into the real
  // folders.
  EXPECT_EQ(test_support::ReadFile(deep + "/Src/KpDemo.pas"), "unit KpDemo;");
}

TEST(ShortPathsTest, TheLinksFolderGoesWhereItsLinksFit) {
  TempDir dir;
  // Serves as the folder to be linked and, in most cases, also as a work directory too long to
  // hold the links, which forces the choice on to TMPDIR.
  const std::string deep = DeepFolder(dir.Sub("deep"), 300);
  test_support::MakeDirs(dir.Sub("tmp"));
  const struct {
    const char* label;
    std::string near;
    std::string tmpdir;
    std::string place;
  } cases[] = {
      {"beside the work directory", dir.Sub("near"), dir.Sub("tmp"), dir.Sub("near")},
      {"in TMPDIR", deep, dir.Sub("tmp"), dir.Sub("tmp")},
      {"in TMPDIR with a trailing slash", deep, dir.Sub("tmp/"), dir.Sub("tmp")},
      {"in /tmp for a relative TMPDIR", deep, "tmp", "/tmp"},
      {"in /tmp for a missing TMPDIR", deep, dir.Sub("none"), "/tmp"},
      {"in /tmp for a long TMPDIR", deep, deep, "/tmp"},
  };
  test_support::MakeDirs(dir.Sub("near"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Set for each case before Make reads it, and put back when the case ends.
    ScopedEnv tmpdir("TMPDIR", c.tmpdir);
    ShortPaths paths;
    std::string error;
    ASSERT_TRUE(paths.Make({deep}, c.near, &error)) << error;
    // DirName keeps the slash at the end, so one is added to the expected place. This also shows
    // that a TMPDIR ending in a slash does not lead to a double one.
    EXPECT_EQ(kpplugin::DirName(paths.root()), c.place + "/");
    EXPECT_EQ(kpplugin::RealPath(paths.Short(deep)), kpplugin::RealPath(deep));
  }
}

TEST(ShortPathsTest, OnlyTheLinksFoldersOfEndedProcessesAreRemoved) {
  TempDir dir;
  test_support::WriteFile(dir.Sub("target/KpKept.pas"), "kept");
  // The id of a process that is already over, so folders named after it count as abandoned.
  const std::string ended = std::to_string(test_support::EndedProcessId());
  const std::string own = std::to_string(getpid());
  // Each name fails one condition for removal: either its process is running, or it does not have
  // the exact form.
  const std::vector<std::string> kept = {
      ".qxkpd-links-1-aaaaaa",            // a running process
      ".qxkpd-links-" + own + "-bbbbbb",  // this one
      ".qxkpd-" + ended + "-cccccc",      // a work directory
      ".qxkpd-links-" + ended + "-dd",    // not of the form
      ".qxkpd-links-" + ended + "-eeeeee.txt",
  };
  for (const std::string& name : kept) test_support::MakeDirs(dir.Sub(name));
  // Has the right form and an ended owner but is a plain file, and only folders are removed.
  test_support::WriteFile(dir.Sub(".qxkpd-links-" + ended + "-ffffff"), "a file");
  test_support::MakeDirs(dir.Sub(".qxkpd-links-" + ended + "-gggggg"));
  // The abandoned folder holds a link to a folder with a file in it, so a removal that followed
  // links would destroy KpKept.pas.
  ASSERT_EQ(
      symlink(dir.Sub("target").c_str(), dir.Sub(".qxkpd-links-" + ended + "-gggggg/1").c_str()),
      0);

  RemoveAbandonedLinksFolders(dir.path());

  std::vector<std::string> expected = kept;
  expected.push_back(".qxkpd-links-" + ended + "-ffffff");
  expected.push_back("target");
  // The expected names are gathered in two steps, so they are sorted to be compared with the
  // listing.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ListDir(dir.path()), expected);
  EXPECT_EQ(test_support::ReadFile(dir.Sub("target/KpKept.pas")), "kept");
}

TEST(ShortPathsTest, MakingLinksRemovesAbandonedOnesFromTheirPlace) {
  TempDir dir;
  const std::string deep = DeepFolder(dir.Sub("deep"), 300);
  test_support::MakeDirs(dir.Sub("near"));
  // Lies in the place that Make will choose, because clearing away happens only in the folder
  // about to be used.
  const std::string abandoned =
      dir.Sub("near/.qxkpd-links-" + std::to_string(test_support::EndedProcessId()) + "-aaaaaa");
  test_support::MakeDirs(abandoned);
  ShortPaths paths;
  std::string error;
  ASSERT_TRUE(paths.Make({deep}, dir.Sub("near"), &error)) << error;
  EXPECT_FALSE(test_support::FileExists(abandoned));
  // Checked while `paths` is still alive: its own new links folder is all that remains there.
  EXPECT_EQ(ListDir(dir.Sub("near")), std::vector<std::string>{kpplugin::BaseName(paths.root())});
}

}  // namespace
}  // namespace qxkpd
