/*
 * Runs TakeRunLocks against an in-memory file system and lock table, and checks which paths end up
 * locked, what line a refused run gets and what happens to the log file. The fixture makes /src
 * pass as a source tree; one table lists runs that may go on, the other runs that are refused. The
 * remaining tests pin that the tree is tried before the log is made, and that a relative tree is
 * named by its full path.
 */
#include "build/run_locks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/build_fixture.h"
#include "support/memory_locks.h"

namespace build {
namespace {

using test_support::PutFile;
using Strings = std::vector<std::string>;

class RunLocksTest : public test_support::BuildFixture {
 protected:
  void SetUp() override {
    BuildFixture::SetUp();
    PutFile(fs, "/src/Library/Source/RTL/System.pas");
  }
  std::string Take(const Strings& args) { return TakeRunLocks(locks, fs, args, kLogFile, &held); }

  test_support::MemoryLocks locks{fs, 100};
  // Declared after locks, so it is destroyed first and gives its locks back while the table still
  // exists.
  RunLocks held;
};

struct TakenCase {
  const char* name;
  Strings args;
  bool log_read_only;
  // Expected paths in the order Held() lists them, which is not the order of taking: the log
  // stands first here although the tree is locked first.
  Strings held;
};

// The tree only once the arguments are valid; the log only when it can be
// written.
const TakenCase kTaken[] = {
    {"TreeAndLog", {"/src"}, false, {"/prog/MARBUILD.LOG", "/src"}},
    {"TreeAsGivenWithTarget", {"/SRC/", "-win32"}, false, {"/prog/MARBUILD.LOG", "/src"}},
    {"InvalidTargetLocksOnlyTheLog", {"/src", "-os2x"}, false, {"/prog/MARBUILD.LOG"}},
    {"TreeWithoutSystemPasLocksOnlyTheLog", {"/prog"}, false, {"/prog/MARBUILD.LOG"}},
    {"EmptyPathLocksOnlyTheLog", {""}, false, {"/prog/MARBUILD.LOG"}},
    {"ReadOnlyLogLocksOnlyTheTree", {"/src"}, true, {"/src"}},
};

TEST_F(RunLocksTest, TakesWhatTheRunWillTouch) {
  for (const TakenCase& c : kTaken) {
    SCOPED_TRACE(c.name);
    fs.AddFile(kLogFile, "an earlier run\r\n", c.log_read_only);
    // Gives back the locks of the case before, so that Held() shows what this case took and
    // nothing older.
    held = RunLocks{};
    EXPECT_EQ(Take(c.args), "");
    EXPECT_EQ(locks.Held(), c.held);
    EXPECT_EQ(fs.Contents(kLogFile), "an earlier run\r\n");  // truncated by the log, not here
  }
  held = RunLocks{};
  EXPECT_EQ(locks.Held(), Strings{});
}

TEST_F(RunLocksTest, MissingLogIsMadeEmptyToBeLocked) {
  EXPECT_EQ(Take({"/src"}), "");
  EXPECT_TRUE(fs.IsFile(kLogFile));
  EXPECT_EQ(fs.Contents(kLogFile), "");
}

struct RefusedCase {
  const char* name;
  const char* held_path;
  long holder;
  const char* line;
};

const RefusedCase kRefused[] = {
    {"TreeNamesTheOtherRun", "/src", 4711,
     "marbuild: /src/: in use by another marbuild (process 4711)"},
    {"LogNamesTheOtherRun", "/prog/MARBUILD.LOG", 4712,
     "marbuild: /prog/MARBUILD.LOG: in use by another marbuild (process 4712)"},
    {"HolderThatCannotBeTold", "/src", 0, "marbuild: /src/: in use by another marbuild"},
};

TEST_F(RunLocksTest, RefusedRunHoldsNothingAndLeavesTheLog) {
  for (const RefusedCase& c : kRefused) {
    SCOPED_TRACE(c.name);
    // A fresh table for each case: /src is held by process 4711 in the first case and by an
    // unknown holder in the last.
    test_support::MemoryLocks other_runs(fs, 100);
    other_runs.HoldElsewhere(c.held_path, c.holder);
    RunLocks refused;
    EXPECT_EQ(TakeRunLocks(other_runs, fs, {"/src"}, kLogFile, &refused), c.line);
    EXPECT_EQ(refused.tree, nullptr);
    EXPECT_EQ(refused.log, nullptr);
    // Held() leaves out the path held elsewhere. In the log case the tree lock was already taken
    // when the log was refused, so this also shows that it was given back.
    EXPECT_EQ(other_runs.Held(), Strings{});
  }
}

// A tree in use is found before the log is looked at: the refused run does
// not even make its log.
TEST_F(RunLocksTest, TreeInUseIsFoundBeforeTheLogIsMade) {
  locks.HoldElsewhere("/src", 4711);
  EXPECT_NE(Take({"/src"}), "");
  EXPECT_FALSE(fs.Exists(kLogFile));
}

TEST_F(RunLocksTest, RelativeTreeIsNamedInFull) {
  fs.SetCurrentDirectory("/");
  locks.HoldElsewhere("/src", 4711);
  EXPECT_EQ(Take({"src"}), "marbuild: /src/: in use by another marbuild (process 4711)");
}

}  // namespace
}  // namespace build
