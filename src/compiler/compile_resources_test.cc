/*
 * Checks which scripts of a directory reach the resource library, what the shared block holds at
 * each call and how a failing call ends the directory. The scripts are empty files in memory, and
 * a fake library records a copy of the block for each call.
 */
#include "compiler/compile_resources.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "compiler/compile_block.h"
#include "compiler/compiler_binding.h"
#include "compiler/compiler_messages.h"
#include "support/build_fixture.h"

namespace compiler {
namespace {

using test_support::PutFile;

class CompileResourcesTest : public test_support::BuildFixture {
 protected:
  void SetUp() override {
    BuildFixture::SetUp();
    run.Dirs.TargetOS = "OS2";
    run.Dirs.SkipMarker = "W32";
    StartLog();
    run.ResourceCompiler =
        std::make_unique<tcCompiler>(kResourceCompiler, libraries, kProgramDir, console);
  }
  // Lists the sources as the library saw them, read from the recorded blocks, in the order of the
  // calls.
  std::vector<std::string> Scripts() {
    std::vector<std::string> scripts;
    for (const auto& call : libraries.CallsOf("INVOKERES")) scripts.push_back(call.block.source);
    return scripts;
  }
};

TEST_F(CompileResourcesTest, CompilesEveryScriptButThoseWithTheSkipMarker) {
  PutFile(fs, "/rc/b.rc");
  PutFile(fs, "/rc/A.RC");
  PutFile(fs, "/rc/Curs_W32.RC");
  PutFile(fs, "/rc/curs_w32x.RC");  // the marker in another letter case is compiled
  PutFile(fs, "/rc/notes.txt");
  libraries.on_invoke = [](const std::string&, KpCompileParams& block) {
    block.reserved_2080[0] = 9;  // left for the next script: the block is not cleared again
  };
  EXPECT_TRUE(CompileResources(run, "/rc/", "/out/"));
  // The pattern *.RC finds b.rc as well, and the names come in an order that ignores letter case:
  // A.RC before b.rc. The file Curs_W32.RC is gone because it contains W32 exactly.
  EXPECT_EQ(Scripts(), (std::vector<std::string>{"/rc/A.RC", "/rc/b.rc", "/rc/curs_w32x.RC"}));
  const auto calls = libraries.CallsOf("INVOKERES");
  // CompileResources sets no request number, so the cleared zero is what the library gets.
  EXPECT_EQ(calls[0].block.request, 0);
  EXPECT_EQ(calls[0].block.callback, &ShowCompilerMessages);
  EXPECT_STREQ(calls[0].block.out_dir, "/out/");
  EXPECT_STREQ(calls[0].block.options, "-OS2");
  EXPECT_EQ(calls[0].block.lib_dirs[0], 0);
  // The first call sees the cleared byte; the second sees the 9 that the first one left behind.
  EXPECT_EQ(calls[0].block.reserved_2080[0], 0);
  EXPECT_EQ(calls[1].block.reserved_2080[0], 9);
  EXPECT_EQ(console.Row(4), "Compile: /rc/curs_w32x.RC");
  EXPECT_EQ(Records(), (std::vector<std::string>{
                           "Log gestartet: /prog/MARBUILD.LOG", std::string(11, '-'),
                           "Compile: /rc/A.RC", std::string(11, '-'), "Compile: /rc/b.rc",
                           std::string(11, '-'), "Compile: /rc/curs_w32x.RC"}));
}

TEST_F(CompileResourcesTest, DirectoryWithoutScriptsWritesNothing) {
  PutFile(fs, "/rc/readme");
  EXPECT_TRUE(CompileResources(run, "/rc/", "/out/"));
  // A missing directory counts as one without scripts, not as a failure.
  EXPECT_TRUE(CompileResources(run, "/missing/", "/out/"));
  // The one record is the line that StartLog wrote.
  EXPECT_EQ(Records().size(), 1u);
  EXPECT_EQ(console.Row(4), "");
}

TEST_F(CompileResourcesTest, LibraryThatRaisesEndsTheDirectory) {
  PutFile(fs, "/rc/1.RC");
  PutFile(fs, "/rc/2.RC");
  PutFile(fs, "/rc/3.RC");
  libraries.on_invoke = [](const std::string&, KpCompileParams& block) {
    if (std::string(block.source) == "/rc/2.RC") throw std::runtime_error("boom");
  };
  EXPECT_FALSE(CompileResources(run, "/rc/", "/out/"));
  // The second script is listed because its call was recorded before it threw; the third was never
  // handed over.
  EXPECT_EQ(Scripts(), (std::vector<std::string>{"/rc/1.RC", "/rc/2.RC"}));
  EXPECT_TRUE(run.BuildFailed);
  EXPECT_EQ(run.CompileResult.failed, 1);
  EXPECT_EQ(Records().back(), "Internal Compiler Error occured.");
  EXPECT_EQ(run.Reasons,
            std::vector<std::string>{"marbuild: Compile /rc/2.RC: internal compiler error: boom"});
}

TEST_F(CompileResourcesTest, EmptySkipMarkerSkipsNothing) {
  // An empty text is found in any name, so this case depends on the check for an empty marker in
  // the loop.
  run.Dirs.SkipMarker = "";
  PutFile(fs, "/rc/Curs_W32.RC");
  EXPECT_TRUE(CompileResources(run, "/rc/", "/out/"));
  EXPECT_EQ(Scripts(), std::vector<std::string>{"/rc/Curs_W32.RC"});
}

}  // namespace
}  // namespace compiler
