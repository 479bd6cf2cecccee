// The tree walk on the real disk: it lists as the search does, opens what it
// checked, and follows a link only to a matching file inside the tree.
#include "platform/posix_tree_walker.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/posix_file_system.h"
#include "support/fault_report.h"
#include "support/processes.h"
#include "support/temp_dir.h"

namespace platform {
namespace {

// Gives each test its own temporary folder, with one walker working inside it. Tests build a tree
// with Make, open it through the walker with Open, and check the disk afterwards with Contents,
// which goes around the walker and so shows what any other program would read.
class PosixTreeWalkerTest : public testing::Test {
 protected:
  std::string Path(const std::string& name) const { return temp_.path() + "/" + name; }
  // Makes missing parent folders first, so "tree/sub/x" needs no setup. An existing file is cut
  // and rewritten. The stream is a temporary that closes at the end of the statement, so the
  // contents are in the file before the next line runs.
  void Make(const std::string& name, const std::string& contents) {
    std::filesystem::create_directories(std::filesystem::path(Path(name)).parent_path());
    std::ofstream(Path(name), std::ios::binary) << contents;
  }
  // A file that cannot be opened reads as the empty text, so comparing with non-empty contents
  // also proves that the file exists.
  std::string Contents(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
  }
  // EXPECT is used because ASSERT returns without a value and cannot stand in a function that
  // returns one. After a failure the caller gets null, with the walker's reason already in the
  // test's output.
  std::unique_ptr<WalkDirectory> Open(const std::string& name) {
    std::string reason;
    std::unique_ptr<WalkDirectory> dir = walker_.OpenTree(Path(name), &reason);
    EXPECT_NE(dir, nullptr) << reason;
    return dir;
  }
  // The null check comes first, so a file that was not opened fails the test and gives the empty
  // text instead of crashing.
  static std::string Read(WalkOpen& opened) {
    std::string contents;
    EXPECT_TRUE(opened.file != nullptr && opened.file->Read(&contents));
    return contents;
  }

  // The order matters: walker_ keeps a reference to fs_, so fs_ is built before it. Members are
  // destroyed in reverse, so the walker can still remove its uncommitted temporary files before
  // the folder itself goes.
  test_support::TempDir temp_;
  PosixFileSystem fs_;
  PosixTreeWalker walker_{fs_};
};

// Turns each entry into one line, such as "pipe.kpr 0 special", so that a failed comparison prints
// readable text. The order of the entries is kept and therefore compared too.
std::vector<std::string> NamesAndAttributes(const std::vector<DirEntry>& entries) {
  std::vector<std::string> described;
  for (const DirEntry& entry : entries) {
    described.push_back(entry.name + " " + std::to_string(entry.attributes) +
                        (entry.symlink ? " link" : "") + (entry.special ? " special" : ""));
  }
  return described;
}

// The file system's own search serves as the expected result, so the two listings must agree in
// names, attributes, kinds and order for a tree with mixed case, a hidden file, a folder, a pipe
// and a link.
TEST_F(PosixTreeWalkerTest, ListsAsTheSearchDoes) {
  Make("tree/B.kpr", "");
  Make("tree/a.KPR", "");
  Make("tree/.hidden.kpr", "");
  Make("tree/sub/x", "");
  Make("tree/readme.txt", "");
  ASSERT_EQ(mkfifo(Path("tree/pipe.kpr").c_str(), 0644), 0);
  ASSERT_EQ(symlink("sub", Path("tree/link").c_str()), 0);
  const std::unique_ptr<WalkDirectory> tree = Open("TREE");  // found case-blind
  ASSERT_NE(tree, nullptr);
  for (const auto& [pattern, mask] : {std::pair{"*.KPR", kAnyFile}, std::pair{"*.*", kVisibleEntry},
                                      std::pair{"*.*", kAnyEntry}}) {
    SCOPED_TRACE(pattern);
    EXPECT_EQ(NamesAndAttributes(tree->List(pattern, mask)),
              NamesAndAttributes(fs_.Search(Path("tree/") + pattern, mask)));
  }
  // Checked against a fixed text and not against Search, so a mistake shared by both listings
  // would still show. A plain name works as a pattern that matches only itself.
  EXPECT_EQ(NamesAndAttributes(tree->List("pipe.kpr", kAnyFile)),
            std::vector<std::string>{"pipe.kpr 0 special"});
}

TEST_F(PosixTreeWalkerTest, MissingTreeIsNoFolderAndNoError) {
  Make("file", "");
  for (const char* name : {"missing", "file"}) {
    // The preset text shows that OpenTree clears the reason itself: a call that left it alone
    // would fail the check for the empty text below.
    std::string reason = "unchanged";
    EXPECT_EQ(walker_.OpenTree(Path(name), &reason), nullptr);
    EXPECT_EQ(reason, "");
  }
}

// An opened folder stays the same folder whatever happens to its name. The walk goes on in the
// folder it holds, now called tree/moved, and not in the one that tree/sub has come to lead to.
TEST_F(PosixTreeWalkerTest, FolderSwappedForALinkAfterItWasOpenedIsNotLeft) {
  Make("tree/sub/p.kpr", "inside");
  Make("outside/p.kpr", "outside");
  const std::unique_ptr<WalkDirectory> tree = Open("tree");
  std::string reason;
  const std::unique_ptr<WalkDirectory> sub = tree->OpenDirectory("sub", &reason);
  ASSERT_NE(sub, nullptr) << reason;
  // Between the open and the use, the folder's name is made to lead out.
  ASSERT_EQ(rename(Path("tree/sub").c_str(), Path("tree/moved").c_str()), 0);
  ASSERT_EQ(symlink(Path("outside").c_str(), Path("tree/sub").c_str()), 0);
  // Resolved relative to the folder held by sub. Looking up the full path tree/sub/p.kpr here
  // would go through the new link and read "outside".
  WalkOpen opened = sub->OpenFile("p.kpr", "*.KPR");
  ASSERT_EQ(opened.status, WalkOpenStatus::kOpened);
  EXPECT_EQ(Read(opened), "inside");
  // Replace needs no commit: the new contents are checked on the disk right after it, unlike those
  // of StageReplace.
  ASSERT_TRUE(opened.file->Replace("new")) << opened.file->LastError();
  EXPECT_EQ(Contents("tree/moved/p.kpr"), "new");
  EXPECT_EQ(Contents("outside/p.kpr"), "outside");
  // Opened again by name, the link is not followed: it counts as no folder,
  // as every link to a folder does in a walk.
  EXPECT_EQ(tree->OpenDirectory("sub", &reason), nullptr);
  EXPECT_EQ(reason, "");
  // The report reads the files again, so it states what held in this run. The EXPECT checks above
  // do not end the test, so it is written even when one of them has failed.
  test_support::ReportFault(
      test_support::fault_area::kLinks, "a folder swapped for a link out during the walk",
      "tree/sub opened, then renamed and replaced by a link to outside/ before its p.kpr is "
      "opened and rewritten",
      test_support::Held(Contents("tree/moved/p.kpr") == "new", "the file inside rewritten") +
          ", " +
          test_support::Held(Contents("outside/p.kpr") == "outside", "outside/p.kpr unchanged"));
}

TEST_F(PosixTreeWalkerTest, FileSwappedForALinkAfterItWasListedIsJudgedAsTheLink) {
  Make("tree/p.kpr", "inside");
  Make("outside/p.kpr", "outside");
  const std::unique_ptr<WalkDirectory> tree = Open("tree");
  // The listing has to come first: it sees a regular file, and the open that follows must not rely
  // on that earlier finding.
  ASSERT_EQ(tree->List("p.kpr", kAnyFile).size(), 1u);
  ASSERT_EQ(unlink(Path("tree/p.kpr").c_str()), 0);
  // symlink fails when the name is taken, which is why the file is removed before this. The link's
  // target has a name that matches the pattern, so only its place outside the tree can rule it
  // out.
  ASSERT_EQ(symlink(Path("outside/p.kpr").c_str(), Path("tree/p.kpr").c_str()), 0);
  const WalkOpenStatus status = tree->OpenFile("p.kpr", "*.KPR").status;
  EXPECT_EQ(status, WalkOpenStatus::kLinkOutsideTree);
  EXPECT_EQ(Contents("outside/p.kpr"), "outside");
  test_support::ReportFault(
      test_support::fault_area::kLinks, "a file swapped for a link out after it was listed",
      "tree/p.kpr listed, then replaced by a link to outside/p.kpr before it is opened",
      test_support::Held(status == WalkOpenStatus::kLinkOutsideTree,
                         "the open judged it a link out of the tree") +
          ", " +
          test_support::Held(Contents("outside/p.kpr") == "outside", "outside/p.kpr unchanged"));
}

// Each link has a name that matches *.KPR, so the differing results come from the target alone:
// its place, its name, its kind, or whether it exists. Relative targets start from the link's
// folder, so "../outside/p.kpr" in tree leads to the folder beside it.
TEST_F(PosixTreeWalkerTest, WhatALinkLeadsToDecidesWhetherItIsFollowed) {
  Make("tree/.store/real.kpr", "real");
  Make("tree/readme.txt", "text");
  Make("outside/p.kpr", "outside");
  ASSERT_EQ(mkfifo(Path("tree/.store/pipe.kpr").c_str(), 0644), 0);
  ASSERT_EQ(symlink(".store/real.kpr", Path("tree/inside.kpr").c_str()), 0);
  ASSERT_EQ(symlink("../outside/p.kpr", Path("tree/out.kpr").c_str()), 0);
  ASSERT_EQ(symlink("readme.txt", Path("tree/text.kpr").c_str()), 0);
  ASSERT_EQ(symlink(".store/pipe.kpr", Path("tree/pipe.kpr").c_str()), 0);
  ASSERT_EQ(symlink("missing.kpr", Path("tree/dangling.kpr").c_str()), 0);
  // Outside the tree, not a regular file and not matching the pattern, all at once: the expected
  // status shows that the place is what gets reported. Reading it would never come to an end.
  ASSERT_EQ(symlink("/dev/zero", Path("tree/zero.kpr").c_str()), 0);
  const std::unique_ptr<WalkDirectory> tree = Open("tree");
  const struct {
    const char* name;
    WalkOpenStatus status;
    const char* reason;
  } cases[] = {
      {"inside.kpr", WalkOpenStatus::kOpened, ""},
      {"out.kpr", WalkOpenStatus::kLinkOutsideTree, ""},
      {"text.kpr", WalkOpenStatus::kLinkNoMatch, ""},
      {"pipe.kpr", WalkOpenStatus::kNotRegular, ""},
      {"dangling.kpr", WalkOpenStatus::kLinkUnresolved, "No such file or directory"},
      {"zero.kpr", WalkOpenStatus::kLinkOutsideTree, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const WalkOpen opened = tree->OpenFile(c.name, "*.KPR");
    EXPECT_EQ(opened.status, c.status);
    EXPECT_EQ(opened.reason, c.reason);
  }
  // Replacing through a link must change the file it leads to and leave the link a link. Putting
  // the new file at the link's own name would leave real.kpr with its old contents.
  WalkOpen inside = tree->OpenFile("inside.kpr", "*.KPR");
  EXPECT_EQ(Read(inside), "real");
  ASSERT_TRUE(inside.file->Replace("new"));
  EXPECT_EQ(Contents("tree/.store/real.kpr"), "new");
  EXPECT_TRUE(std::filesystem::is_symlink(Path("tree/inside.kpr")));
  EXPECT_EQ(Read(inside), "new");  // the handle holds the new file
}

TEST_F(PosixTreeWalkerTest, FilesThatAreNoRegularFilesAreNotOpened) {
  Make("tree/x", "");
  // A plain open of a pipe for reading waits until someone opens it for writing. Nobody does here,
  // so an open that waited would hang the test.
  ASSERT_EQ(mkfifo(Path("tree/pipe.kpr").c_str(), 0644), 0);
  std::filesystem::create_directory(Path("tree/dir.kpr"));
  Make("tree/locked.kpr", "");
  // Reading stays allowed, so for a user bound by file modes the refusal shows that the open asks
  // for write access as well.
  ASSERT_EQ(chmod(Path("tree/locked.kpr").c_str(), 0444), 0);
  const std::unique_ptr<WalkDirectory> tree = Open("tree");
  EXPECT_EQ(tree->OpenFile("pipe.kpr", "*.KPR").status, WalkOpenStatus::kNotRegular);
  EXPECT_EQ(tree->OpenFile("dir.kpr", "*.KPR").status, WalkOpenStatus::kNotRegular);
  const WalkOpen locked = tree->OpenFile("locked.kpr", "*.KPR");
  EXPECT_EQ(locked.status, WalkOpenStatus::kCannotOpen);
  EXPECT_EQ(locked.reason, "Permission denied");
  const WalkOpen missing = tree->OpenFile("missing.kpr", "*.KPR");
  EXPECT_EQ(missing.status, WalkOpenStatus::kCannotOpen);
  EXPECT_EQ(missing.reason, "No such file or directory");
}

// Each staging tells its own outcome, whatever the others did, a file
// opened again reads its staged contents, and the commit gives the new
// contents to those staged and to no other.
TEST_F(PosixTreeWalkerTest, EachStagedFileTellsItsOwnOutcome) {
  Make("tree/a.kpr", "old a");
  Make("tree/gone/b.kpr", "old b");
  Make("tree/c.kpr", "old c");
  const std::unique_ptr<WalkDirectory> tree = Open("tree");
  std::string reason;
  // The folder and its file are opened while they still exist. Their handles outlive the removal
  // below, so the failure arises in the staging and not in the open.
  const std::unique_ptr<WalkDirectory> gone = tree->OpenDirectory("gone", &reason);
  ASSERT_NE(gone, nullptr) << reason;
  WalkOpen a = tree->OpenFile("a.kpr", "*.KPR");
  WalkOpen b = gone->OpenFile("b.kpr", "*.KPR");
  WalkOpen c = tree->OpenFile("c.kpr", "*.KPR");
  ASSERT_TRUE(a.file && b.file && c.file);
  // No temporary file can be made in a folder that is no longer there.
  ASSERT_EQ(unlink(Path("tree/gone/b.kpr").c_str()), 0);
  // rmdir takes only an empty folder, so b.kpr had to be removed first.
  ASSERT_EQ(rmdir(Path("tree/gone").c_str()), 0);
  std::vector<std::string> outcomes;
  // The failing file stands between two good ones, which shows that its error neither undoes the
  // staging before it nor spoils the one after it.
  for (const auto& [open, contents] :
       {std::pair{&a, "new a"}, std::pair{&b, "new b"}, std::pair{&c, "new c"}}) {
    const bool ok = open->file->StageReplace(contents, contents);
    outcomes.push_back(ok ? "staged" : open->file->LastError());
  }
  EXPECT_EQ(outcomes, (std::vector<std::string>{"staged", "No such file or directory", "staged"}));
  EXPECT_EQ(Contents("tree/a.kpr"), "old a");
  // While a.kpr still has its old contents on the disk, a file opened through the same walker
  // already gives what was staged for it.
  WalkOpen again = tree->OpenFile("c.kpr", "*.KPR");
  EXPECT_EQ(Read(again), "new c");
  // The list holds failed commits only. b.kpr is not in it, because it was never staged and its
  // error was told at once.
  EXPECT_TRUE(walker_.CommitReplacements().empty());
  EXPECT_EQ(Contents("tree/a.kpr"), "new a");
  EXPECT_EQ(Contents("tree/c.kpr"), "new c");
  // The iterator also gives hidden names, so a leftover temporary file would raise the count above
  // a.kpr and c.kpr.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Path("tree")),
                          std::filesystem::directory_iterator()),
            2);  // no temporary file left
}

// A rewrite staged by a process killed before its commit leaves its
// temporary file; only such files, named as a rewrite names them, of files
// the pattern takes, of a process that has ended, regular, with one name and
// of the right owner, are found, and each goes when removed.
TEST_F(PosixTreeWalkerTest, TemporaryFilesOfEndedRunsAreFoundAndRemovedAlone) {
  Make("tree/Demo.KPR", "old\n");
  // 124 characters, longer than the 100 that a temporary name keeps of its file's name, so the cut
  // form can be tested below.
  const std::string long_name = std::string(120, 'L') + ".kpr";
  Make("tree/" + long_name, "old\n");
  // The child sends one byte once its staging is done. Without that signal the kill could come
  // before the temporary file exists.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t killed = fork();
  ASSERT_GE(killed, 0);
  if (killed == 0) {
    PosixFileSystem fs;
    PosixTreeWalker walker(fs);
    std::string reason;
    std::unique_ptr<WalkDirectory> tree = walker.OpenTree(Path("tree"), &reason);
    WalkOpen opened = tree ? tree->OpenFile("Demo.KPR", "*.KPR") : WalkOpen();
    const bool staged = opened.file && opened.file->StageReplace("new\n", "Demo.KPR");
    const char answer = staged ? 'y' : 'n';
    if (write(ready[1], &answer, 1) != 1) _exit(1);
    // Keeps the walker alive until the kill. If it were destroyed, its destructor would remove the
    // staged file and nothing would be left to find.
    pause();
    _exit(0);
  }
  // With the parent's copy closed, the read below returns 0 if the child dies without answering,
  // instead of waiting forever.
  close(ready[1]);
  char answer = 0;
  ASSERT_EQ(read(ready[0], &answer, 1), 1);
  close(ready[0]);
  kill(killed, SIGKILL);
  int status = 0;
  // Reaping the child is needed: a killed process that nobody has waited for still exists to
  // kill(pid, 0), so it would not yet count as ended.
  waitpid(killed, &status, 0);
  ASSERT_EQ(answer, 'y');
  std::vector<std::string> staged_by_killed;
  for (const auto& entry : std::filesystem::directory_iterator(Path("tree"))) {
    const std::string name = entry.path().filename().string();
    if (name.front() == '.') staged_by_killed.push_back(name);
  }
  ASSERT_EQ(staged_by_killed.size(), 1u);
  // rfind with position 0 tests for a prefix. For process 1234 the name must begin
  // ".Demo.KPR.1234."; what follows is left open.
  EXPECT_EQ(staged_by_killed[0].rfind(".Demo.KPR." + std::to_string(killed) + ".", 0), 0u)
      << staged_by_killed[0];

  const std::string ended = std::to_string(test_support::EndedProcessId());
  const std::string alive = std::to_string(getpid());
  const std::vector<std::string> left = {
      "." + std::string("demo.kpr.") + ended + ".0.tmp",  // the pattern is case-blind
      "." + long_name.substr(0, 100) + "." + ended + ".7.tmp",
  };
  // Each name breaks one rule, so each rule is tested alone. The last three must stay last and in
  // this order: the loops fill only the first eight of the eleven as plain files, and the others
  // are made by their distance from the end.
  const std::vector<std::string> not_left = {
      ".Demo.KPR." + alive + ".1.tmp",                       // its process runs
      ".notes.txt." + ended + ".1.tmp",                      // no project file
      "." + std::string(100, 'M') + "." + ended + ".1.tmp",  // cut, of no file here
      ".Demo.KPR." + ended + ".tmp",                         // no count
      ".Demo.KPR.0" + ended + ".1.tmp",                      // not a number the system gives
      ".Demo.KPR.0.1.tmp",                                   // no process
      "Demo.KPR." + ended + ".1.tmp",                        // not hidden
      ".Demo.KPR." + ended + ".1.tmp.bak",                   // another ending
      ".Demo.KPR." + ended + ".2.tmp",                       // a link (made below)
      ".Demo.KPR." + ended + ".3.tmp",                       // a folder (made below)
      ".Demo.KPR." + ended + ".4.tmp",  // a second name of Demo.KPR (made below)
  };
  for (const std::string& name : left) Make("tree/" + name, "staged\n");
  for (size_t i = 0; i < not_left.size() - 3; ++i) Make("tree/" + not_left[i], "kept\n");
  ASSERT_EQ(symlink("Demo.KPR", Path("tree/" + not_left[not_left.size() - 3]).c_str()), 0);
  std::filesystem::create_directory(Path("tree/" + not_left[not_left.size() - 2]));
  // Demo.KPR and this name are now one file with a link count of 2, while a temporary file left by
  // a rewrite has a single name.
  ASSERT_EQ(link(Path("tree/Demo.KPR").c_str(), Path("tree/" + not_left.back()).c_str()), 0);

  std::vector<std::string> expected = left;
  expected.push_back(staged_by_killed[0]);
  std::sort(expected.begin(), expected.end());
  {
    const std::unique_ptr<WalkDirectory> tree = Open("tree");
    std::vector<std::string> found = tree->LeftoverTemporaries("*.KPR");
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, expected);
    for (const std::string& name : found) {
      std::string reason;
      EXPECT_TRUE(tree->RemoveLeftover(name, &reason)) << name << ": " << reason;
      EXPECT_FALSE(std::filesystem::exists(Path("tree/" + name))) << name;
    }
    std::string reason;
    // Removal checks the file again and does not trust the name it is given: this one belongs to a
    // running process and was not in the list.
    EXPECT_FALSE(tree->RemoveLeftover(not_left[0], &reason));
    EXPECT_EQ(reason, "no longer the file left");
  }
  for (size_t i = 0; i < not_left.size() - 3; ++i) {
    EXPECT_EQ(Contents("tree/" + not_left[i]), "kept\n") << not_left[i];
  }
  EXPECT_TRUE(std::filesystem::is_symlink(Path("tree/" + not_left[not_left.size() - 3])));
  EXPECT_TRUE(std::filesystem::is_directory(Path("tree/" + not_left[not_left.size() - 2])));
  EXPECT_EQ(Contents("tree/Demo.KPR"), "old\n");
  EXPECT_EQ(Contents("tree/" + not_left.back()), "old\n");
  EXPECT_TRUE(Open("tree")->LeftoverTemporaries("*.KPR").empty());

  // As root a rewrite gives its file the owner of the project file: such a
  // file is left when that owner is the project file's, not another's.
  if (geteuid() != 0) GTEST_SKIP() << "the owner of a file can be set by root only";
  Make("tree/Other.KPR", "old\n");
  ASSERT_EQ(chown(Path("tree/Other.KPR").c_str(), 4242, 4242), 0);
  const std::string owners_own = ".Other.KPR." + ended + ".1.tmp";
  // Its name is as good as the other's, but Demo.KPR was not given to user 4242, so the owners
  // differ and the file must not be listed.
  const std::string foreign = ".Demo.KPR." + ended + ".5.tmp";
  Make("tree/" + owners_own, "staged\n");
  Make("tree/" + foreign, "kept\n");
  ASSERT_EQ(chown(Path("tree/" + owners_own).c_str(), 4242, 4242), 0);
  ASSERT_EQ(chown(Path("tree/" + foreign).c_str(), 4242, 4242), 0);
  EXPECT_EQ(Open("tree")->LeftoverTemporaries("*.KPR"), std::vector<std::string>{owners_own});
}

}  // namespace
}  // namespace platform
