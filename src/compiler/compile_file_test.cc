/*
 * Checks CompileFile from the filled block to the reported failure, with a fake library whose
 * on_invoke hook plays the compiler. The tests look at the block and log as the library sees them,
 * at errors reported through the callback, and at the ways a request fails: a library that throws,
 * one that did not load, and a text too long for its slot. The last test shows that such texts do
 * go through to a library that takes the long form.
 */
#include "compiler/compile_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "compiler/compile_block.h"
#include "compiler/compiler_binding.h"
#include "compiler/compiler_messages.h"
#include "support/build_fixture.h"

namespace compiler {
namespace {

using test_support::FakeLibraryCall;

class CompileFileTest : public test_support::BuildFixture {
 protected:
  void SetUp() override {
    BuildFixture::SetUp();
    run.Dirs.TargetOS = "OS2";
    StartLog();
    // The binding loads the library and asks for its text form when it is made. A test that
    // changes missing_libraries or long_texts must therefore make a new one afterwards.
    run.PascalCompiler =
        std::make_unique<tcCompiler>(kPascalCompiler, libraries, kProgramDir, console);
  }
};

TEST(PascalOptionsTest, ModeAndTargetInTheOptionString) {
  EXPECT_EQ(PascalOptions("OS2", 2), " -M-OS2-O3-$I--T2-%S256-%H8192");
  // 4 characters of \" -M-\", 3 of the target, 9 up to the mode, 1 for the mode and 13 after it
  // make 30.
  EXPECT_EQ(PascalOptions("OS2", 2).size(), 30u);
  EXPECT_EQ(PascalOptions("OS2", 1), " -M-OS2-O3-$I--T1-%S256-%H8192");
  EXPECT_EQ(PascalOptions("OS2", 12), " -M-OS2-O3-$I--T12-%S256-%H8192");
  EXPECT_EQ(PascalOptions("WIN32", 2), " -M-WIN32-O3-$I--T2-%S256-%H8192");
}

TEST_F(CompileFileTest, FillsTheBlockAndLogsTheRequestBeforeTheCall) {
  std::vector<std::string> records_at_call;
  libraries.on_invoke = [&](const std::string&, KpCompileParams&) {
    // Taken inside the call, so the comparison below proves that the records were written before
    // the library ran, not just by the end.
    records_at_call = Records();
    EXPECT_EQ(console.Row(4), "Compile: /s/MakeRTL");
  };
  // Leftovers of an earlier request: the checks for zero below would fail if CompileFile did not
  // clear the result and the block.
  run.CompileResult.failed = 7;
  std::memset(run.CompileParams.reserved_1056, 'x', sizeof run.CompileParams.reserved_1056);

  EXPECT_TRUE(CompileFile(run, "/s/MakeRTL", "/o/", "/l1/;/l2/", "/i1/;/i2/", 2));

  ASSERT_EQ(libraries.CallsOf("INVOKEKPC").size(), 1u);
  const KpCompileParams block = libraries.CallsOf("INVOKEKPC")[0].block;
  const auto* bytes = reinterpret_cast<const unsigned char*>(&block);
  EXPECT_EQ(block.request, 201);
  EXPECT_EQ(block.callback, &ShowCompilerMessages);
  EXPECT_EQ(block.zero_16, 0);
  EXPECT_STREQ(block.source, "/s/MakeRTL");
  EXPECT_STREQ(block.lib_dirs, "/l1/;/l2/");
  EXPECT_STREQ(block.out_dir, "/o/");
  EXPECT_STREQ(block.options, " -M-OS2-O3-$I--T2-%S256-%H8192");
  EXPECT_STREQ(block.inc_src_dirs, "/i1/;/i2/");
  // Samples of bytes that this request sets to nothing, so they must come out of the clearing as
  // zero.
  for (size_t offset : {0, 1, 2, 3, 20, 31, 800, 1056, 1300, 1568, 2080, 2339}) {
    EXPECT_EQ(bytes[offset], 0) << offset;
  }
  EXPECT_EQ(records_at_call,
            (std::vector<std::string>{"Log gestartet: /prog/MARBUILD.LOG", std::string(40, '-'),
                                      "InvokeKPC:/s/MakeRTL", "Out:      /o/",
                                      "Lib:      /l1/;/l2/", "IncSrcdir:/i1/;/i2/"}));
  EXPECT_EQ(run.CompileResult.failed, 0);
}

TEST_F(CompileFileTest, CompilerErrorsRaiseTheFlagButTheRequestSucceeds) {
  libraries.on_invoke = [](const std::string&, KpCompileParams& block) {
    // The library reports through the callback in its own block. The last two numbers become the
    // position [3,9], and the path is shortened to the file name on the error row.
    block.callback("Illegal expression", "/s/a.pas", 4, 3, 9);
  };
  // True says that the call came back, not that the source compiled; the error shows in
  // BuildFailed alone.
  EXPECT_TRUE(CompileFile(run, "/s/a", "/o/", "/o/", "/s/", 2));
  EXPECT_TRUE(run.BuildFailed);
  EXPECT_EQ(console.Row(6), "Error at [3,9] in a.pas  \"Illegal expression\"");
}

TEST_F(CompileFileTest, LibraryThatRaisesIsAnInternalCompilerError) {
  libraries.on_invoke = [](const std::string&, KpCompileParams&) {
    // The guard in tcCompiler::Invoke catches this, and its text ends up after \"internal compiler
    // error:\" in the reason.
    throw std::runtime_error("boom");
  };
  EXPECT_FALSE(CompileFile(run, "/s/a", "/o/", "/o/", "/s/", 2));
  EXPECT_TRUE(run.BuildFailed);
  EXPECT_EQ(run.CompileResult.failed, 1);
  EXPECT_EQ(Records().back(), "Internal Compiler Error occured.");
  // The error row stays empty: this failure goes to the log and the reasons.
  EXPECT_EQ(console.Row(6), "");
  EXPECT_EQ(run.Reasons,
            std::vector<std::string>{"marbuild: Compile /s/a: internal compiler error: boom"});
}

TEST_F(CompileFileTest, UnloadedLibraryIsAnInternalCompilerError) {
  libraries.missing_libraries = {"QXKPD10.DLL"};
  // The binding from SetUp has already loaded its library, so the failed load needs a second one.
  run.PascalCompiler =
      std::make_unique<tcCompiler>(kPascalCompiler, libraries, kProgramDir, console);
  EXPECT_FALSE(CompileFile(run, "/s/a", "/o/", "/o/", "/s/", 2));
  EXPECT_TRUE(run.BuildFailed);
  EXPECT_EQ(Records().back(), "Internal Compiler Error occured.");
  // In the loader's words.
  EXPECT_EQ(run.Reasons,
            std::vector<std::string>{"marbuild: Compile /s/a: cannot load the compiler "
                                     "library: /prog/QXKPD10.DLL: cannot open shared "
                                     "object file"});
}

TEST_F(CompileFileTest, ListTooLongForItsSlotIsNotHandedOverCut) {
  // 200 + 1 + 100 = 301 characters, over the 255 that a slot can hold.
  const std::string long_list = std::string(200, 'a') + ";" + std::string(100, 'b');
  EXPECT_FALSE(CompileFile(run, "/s/a", "/o/", "/o/", long_list, 2));
  EXPECT_TRUE(libraries.CallsOf("INVOKEKPC").empty());
  EXPECT_TRUE(run.BuildFailed);
  EXPECT_EQ(Records().back(), "Internal Compiler Error occured.");
  EXPECT_EQ(run.Reasons, std::vector<std::string>{"marbuild: Compile /s/a: path too long for the "
                                                  "compiler (more than 255 characters)"});
}

TEST_F(CompileFileTest, LibraryThatTakesLongTextsGetsEveryTextWhole) {
  libraries.long_texts = true;
  run.PascalCompiler =
      std::make_unique<tcCompiler>(kPascalCompiler, libraries, kProgramDir, console);
  // 1 + 300 + 8 = 309 characters, so the source misses its slot just as the include list does.
  const std::string source = "/" + std::string(300, 's') + "/MakeRTL";
  const std::string long_list = std::string(200, 'a') + ";" + std::string(100, 'b');

  EXPECT_TRUE(CompileFile(run, source, "/o/", "/l/", long_list, 2));

  ASSERT_EQ(libraries.CallsOf("INVOKEKPC").size(), 1u);
  const FakeLibraryCall call = libraries.CallsOf("INVOKEKPC")[0];
  // The order is that of RequestText, not the order in which CompileFile sets the texts: the
  // library folders come before the output folder.
  EXPECT_EQ(call.long_texts,
            (std::vector<std::string>{source, "/l/", "/o/", " -M-OS2-O3-$I--T2-%S256-%H8192",
                                      long_list}));
  // The designed part holds what fits; a text that does not fit leaves its slot empty.
  EXPECT_STREQ(call.block.source, "");
  EXPECT_STREQ(call.block.inc_src_dirs, "");
  EXPECT_STREQ(call.block.out_dir, "/o/");
  EXPECT_EQ(call.block.request, 201);
  EXPECT_FALSE(run.BuildFailed);
  EXPECT_TRUE(run.Reasons.empty());
  // The log keeps its 255-character records.
  for (const std::string& record : Records()) EXPECT_LE(record.size(), 255u);
}

}  // namespace
}  // namespace compiler
