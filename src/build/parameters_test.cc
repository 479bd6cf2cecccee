/*
 * Runs ParseParameters against the fixture's file system and console, and checks where its result
 * shows: the directory table, row 10 of the screen and the run's Reasons. Accepted arguments must
 * fill the table and leave row 10 empty; refused ones must put an error there and the same message
 * in Reasons, with nothing added to the build log.
 */
#include "build/parameters.h"

#include <gtest/gtest.h>

#include "support/build_fixture.h"

namespace build {
namespace {

using test_support::BuildFixture;
using test_support::PutFile;

// System.pas is the one file the check looks for, so creating it is enough to make /src a valid
// root.
class ParametersTest : public BuildFixture {
 protected:
  void SetUp() override {
    BuildFixture::SetUp();
    PutFile(fs, "/src/Library/Source/RTL/System.pas");
  }
};

// Spells out the directories for the default target, so a changed folder name shows here.
// SkipMarker holds the other target, W32 for an OS/2 build.
TEST_F(ParametersTest, FillsTheWholeDirectoryTable) {
  ASSERT_TRUE(ParseParameters(run, {"/src"}));
  const DirectoryTable& d = run.Dirs;
  EXPECT_EQ(d.SourcePath, "/src/");
  EXPECT_EQ(d.TargetOS, "OS2");
  EXPECT_EQ(d.SkipMarker, "W32");
  EXPECT_EQ(d.ResourceExt, ".KRF");
  EXPECT_EQ(d.UnitExt, ".KPU");
  EXPECT_EQ(d.OSDir, "/src/OS/OS2/");
  EXPECT_EQ(d.OSLibDir, "/src/OS/OS2/Lib/");
  EXPECT_EQ(d.BinDir, "/src/Bin/");
  EXPECT_EQ(d.BinTargetDir, "/src/Bin/OS2/");
  EXPECT_EQ(d.LibraryDir, "/src/Library/");
  EXPECT_EQ(d.LibSourceDir, "/src/Library/Source/");
  EXPECT_EQ(d.RTLSourceDir, "/src/Library/Source/RTL/");
  EXPECT_EQ(d.RTLTargetSourceDir, "/src/Library/Source/RTL/OS2/");
  EXPECT_EQ(d.CompntSourceDir, "/src/Library/Source/Compnt/");
  EXPECT_EQ(d.DBSourceDir, "/src/Library/Source/DB/");
  EXPECT_EQ(d.MySQLSourceDir, "/src/Library/Source/DB/MySQL/");
  EXPECT_EQ(d.DialogSourceDir, "/src/Library/Source/Dialog/");
  EXPECT_EQ(d.InternetSourceDir, "/src/Library/Source/Internet/");
  EXPECT_EQ(d.LibRCSourceDir, "/src/Library/Source/RC/");
  EXPECT_EQ(d.KPCCSourceDir, "/src/Library/Source/KPCC/");
  EXPECT_EQ(d.TP70SourceDir, "/src/Library/Source/TP70/");
  EXPECT_EQ(d.MultiMediaSourceDir, "/src/Library/Source/MultiMedia/");
  EXPECT_EQ(d.LibOutputDir, "/src/Library/Output/");
  EXPECT_EQ(d.LibOutputTargetDir, "/src/Library/Output/OS2/");
  EXPECT_EQ(d.CompilerDir, "/src/Compiler/");
  EXPECT_EQ(d.CompilerOutputDir, "/src/Compiler/Output/");
  EXPECT_EQ(d.CompilerOutputTargetDir, "/src/Compiler/Output/OS2/");
  EXPECT_EQ(d.CompilerSourceDir, "/src/Compiler/Source/");
  EXPECT_EQ(d.CompilerShareDir, "/src/Compiler/Source/SHARE/");
  EXPECT_EQ(d.CompilerPasDir, "/src/Compiler/Source/PAS/");
  EXPECT_EQ(d.CompilerRCDir, "/src/Compiler/Source/RC/");
  EXPECT_EQ(d.CompilerHLPDir, "/src/Compiler/Source/HLP/");
  EXPECT_EQ(d.IDEDir, "/src/IDE/");
  EXPECT_EQ(d.IDESourceDir, "/src/IDE/Source/");
  EXPECT_EQ(d.IDELibSourceDir, "/src/IDE/Source/QXOrvD/");
  EXPECT_EQ(d.IDEOutputDir, "/src/IDE/Output/");
  EXPECT_EQ(d.IDEOutputTargetDir, "/src/IDE/Output/OS2/");
  EXPECT_EQ(console.Row(10), "");
}

TEST_F(ParametersTest, AcceptedRootsAndTargets) {
  const struct {
    std::vector<std::string> args;
    const char* target;
    const char* skip;
    const char* resource_ext;
    const char* unit_ext;
  } cases[] = {
      {{"/src"}, "OS2", "W32", ".KRF", ".KPU"},
      {{"/src/"}, "OS2", "W32", ".KRF", ".KPU"},
      {{"/src", "-OS2"}, "OS2", "W32", ".KRF", ".KPU"},
      {{"/src", "-os2"}, "OS2", "W32", ".KRF", ".KPU"},
      {{"/src", "-win32"}, "WIN32", "OS2", ".KRW", ".KPW"},
      {{"/src/", "-Win32"}, "WIN32", "OS2", ".KRW", ".KPW"},
      {{"/src", "-win32abc"}, "WIN32", "OS2", ".KRW", ".KPW"},
      {{"/src", "-OS2", "third"}, "OS2", "W32", ".KRF", ".KPU"},
      {{"/SRC"}, "OS2", "W32", ".KRF", ".KPU"},  // names are matched case-blind
  };
  for (const auto& c : cases) {
    // A fresh table keeps values of the last row from hiding a field that this row failed to set.
    run.Dirs = DirectoryTable{};
    ASSERT_TRUE(ParseParameters(run, c.args)) << c.args[0] << " " << c.args.size();
    // The root keeps its letters and gains a slash only when it has none: "/src" and "/src/" both
    // give "/src/", and "/SRC" gives "/SRC/".
    EXPECT_EQ(run.Dirs.SourcePath, c.args[0].back() == '/' ? c.args[0] : c.args[0] + "/");
    EXPECT_EQ(run.Dirs.TargetOS, c.target);
    EXPECT_EQ(run.Dirs.SkipMarker, c.skip);
    EXPECT_EQ(run.Dirs.ResourceExt, c.resource_ext);
    EXPECT_EQ(run.Dirs.UnitExt, c.unit_ext);
    EXPECT_EQ(run.Dirs.LibOutputTargetDir,
              run.Dirs.SourcePath + "Library/Output/" + c.target + "/");
  }
  EXPECT_EQ(console.Row(10), "");
}

// The root "/src/Library" is a folder of the tree yet fails, because System.pas is then sought in
// /src/Library/Library/Source/RTL/.
TEST_F(ParametersTest, RejectedArgumentsShowTheirErrorOnRow10Only) {
  const struct {
    std::vector<std::string> args;
    const char* row10;
  } cases[] = {
      {{"/src", "-os2x"}, "Error: The OS \"-OS2X\" is unknown."},
      {{"/src", "OS2"}, "Error: The OS \"OS2\" is unknown."},
      {{"/src", "-win3"}, "Error: The OS \"-WIN3\" is unknown."},
      {{""}, "Error: QXOrvel-Path \"\" not valid."},
      {{"/elsewhere"}, "Error: QXOrvel-Path \"/elsewhere/\" not valid."},
      {{"/src/Library"}, "Error: QXOrvel-Path \"/src/Library/\" not valid."},
  };
  for (const auto& c : cases) {
    SetUp();
    // The screen and Reasons are emptied for each row, so an error seen below can only come from
    // this row's call.
    console.ClearScreen();
    run.Reasons.clear();
    StartLog();
    EXPECT_FALSE(ParseParameters(run, c.args));
    // Row 10 puts "Error: " before the message, seven characters that the next check skips with
    // row10 + 7.
    EXPECT_EQ(console.Row(10), c.row10);
    // The same message for standard error.
    EXPECT_EQ(run.Reasons, std::vector<std::string>{"marbuild: " + std::string(c.row10 + 7)});
    // Stopping the log first completes its two records; nothing between them shows that the error
    // stays out of the log.
    StopLog();
    EXPECT_EQ(Records(), (std::vector<std::string>{"Log gestartet: /prog/MARBUILD.LOG",
                                                   "Log gestoppt: /prog/MARBUILD.LOG"}));
  }
}

// The check asks for "System.pas" while the stored name is all lower or all upper case, and both
// must match.
TEST_F(ParametersTest, FindsSystemPasInAnyLetterCase) {
  for (const char* name : {"system.pas", "SYSTEM.PAS"}) {
    SetUp();
    PutFile(fs, std::string("/other/Library/Source/RTL/") + name);
    EXPECT_TRUE(ParseParameters(run, {"/other"})) << name;
  }
}

TEST_F(ParametersTest, LongSourcePathIsTakenWholeNotCut) {
  // The root is 402 characters long, two names of 200 and two slashes, and must reach RTLSourceDir
  // uncut.
  const std::string root = "/" + std::string(200, 'r') + "/" + std::string(200, 's');
  PutFile(fs, root + "/Library/Source/RTL/System.pas");
  EXPECT_TRUE(ParseParameters(run, {root}));
  EXPECT_EQ(run.Dirs.RTLSourceDir, root + "/Library/Source/RTL/");
  EXPECT_EQ(console.Row(10), "");
}

}  // namespace
}  // namespace build
