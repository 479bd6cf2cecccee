/*
 * Runs the whole build sequence against an in-memory source tree and fake compiler libraries. The
 * fixture lays out the sources and lets each fake library call write the file a real compile would
 * leave, because later steps rename and copy those files. The tests then compare the library
 * calls, the log records, the console rows, the reasons and the resulting files. Failures are
 * provoked by removing or renaming parts of the tree, by a compile error or an exception from a
 * chosen source, and by interruptions at chosen moments.
 */
#include "build/build_sequence.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "build/parameters.h"
#include "compiler/compile_file.h"
#include "compiler/compiler_binding.h"
#include "compiler/compiler_messages.h"
#include "support/build_fixture.h"
#include "support/fake_interruption.h"

namespace build {
namespace {

using test_support::BuildFixture;
using test_support::FakeLibraryCall;
using test_support::GetFile;
using test_support::MakeDirs;
using test_support::PutFile;

// Strips the folder and everything from the first dot: "/src/Library/Source/RC/Curs_OS2.RC" gives
// "Curs_OS2". Pascal sources are passed without an extension and keep their whole last part, as
// "MakeRTL" does.
std::string BaseName(const std::string& path) {
  std::string base = path.substr(path.rfind('/') + 1);
  return base.substr(0, base.find('.'));
}

// A tree with everything the build reads, and libraries that produce what it
// copies afterwards.
class BuildSequenceTest : public BuildFixture {
 protected:
  void SetUp() override {
    BuildFixture::SetUp();
    PutFile(fs, "/prog/KPDLL25.DLL", "runtime 25");
    PutFile(fs, "/src/Library/Source/RTL/System.pas");
    PutFile(fs, "/src/Library/Source/RC/Curs_OS2.RC");
    PutFile(fs, "/src/Library/Source/RC/Curs_W32.RC");
    PutFile(fs, "/src/Library/Source/RC/Menu.rc");
    PutFile(fs, "/src/IDE/Source/QXOrvD/Dialogs.RC");
    PutFile(fs, "/src/IDE/Source/Ide.RC");
    MakeDirs(fs, "/src/Compiler/Source/");
    // Bin and OS have to exist beforehand: the build makes only the target folders below them, and
    // two tests rename these folders away to make that fail.
    MakeDirs(fs, "/src/Bin/");
    MakeDirs(fs, "/src/OS/");
    libraries.on_invoke = [this](const std::string& entry, KpCompileParams& block) {
      Produce(entry, block);
    };
    StartLog();
    // The first argument picks the library: 0 for the Pascal compiler, 1 for the resource
    // compiler.
    run.PascalCompiler = std::make_unique<compiler::tcCompiler>(0, libraries, kProgramDir, console);
    run.ResourceCompiler =
        std::make_unique<compiler::tcCompiler>(1, libraries, kProgramDir, console);
  }

  // Stands in for one compile. The output is written before an error or exception is raised, so a
  // failing source still leaves its file behind; what stops the build is the report, not a missing
  // file.
  void Produce(const std::string& entry, KpCompileParams& block) {
    // Sources that become programs or libraries. Names absent from this table, such as MakeRTL,
    // become units. The spellings, including the mixed case of the extensions, match those the
    // copy steps look for.
    static const std::map<std::string, std::string> products = {
        {"QXKPD10", "QXKPD10.dll"},   {"QXHLPD10", "QXHLPD10.dll"}, {"QXRCD10", "QXRCD10.dll"},
        {"QXKPC10", "QXKPC10.exe"},   {"QXHLPC10", "QXHLPC10.exe"}, {"QXRCC10", "QXRCC10.exe"},
        {"QXKPDB10", "QXKPDB10.DLL"}, {"QXOrvD", "QXOrvD.DLL"},     {"QXOrvel", "QXOrvel.EXE"}};
    const std::string base = BaseName(block.source);
    // The target is known here only from the option string, and it decides the extension: .KRF and
    // .KPU, or .KRW and .KPW for WIN32.
    const bool win32 = std::string(block.options).find("WIN32") != std::string::npos;
    if (entry == "INVOKERES") {
      fs.WriteFile(std::string(block.out_dir) + base + (win32 ? ".KRW" : ".KRF"), "resources");
    } else if (products.count(base) != 0) {
      fs.WriteFile(std::string(block.out_dir) + products.at(base), "program");
    } else {
      fs.WriteFile(std::string(block.out_dir) + base + (win32 ? ".KPW" : ".KPU"), "unit");
    }
    if (base == error_in)
      compiler::ShowCompilerMessages("Syntax error", "/x/MakeRTL.pas", 4, 12, 5);
    if (base == throw_in) throw std::runtime_error("library failure");
  }

  // The sources of the calls to one library entry, in call order; its size serves as the number of
  // compiles started.
  std::vector<std::string> Sources(const std::string& entry) {
    std::vector<std::string> sources;
    for (const FakeLibraryCall& call : libraries.CallsOf(entry))
      sources.push_back(call.block.source);
    return sources;
  }

  std::string error_in;
  std::string throw_in;
};

TEST_F(BuildSequenceTest, FullBuildCompilesAndCopiesInBuildOrder) {
  ASSERT_TRUE(BuildAll(run, {"/src"}));
  EXPECT_FALSE(run.BuildFailed);
  EXPECT_EQ(console.Row(10), "All Compile");
  EXPECT_TRUE(run.Reasons.empty());

  // Four scripts, not five: Curs_W32.RC belongs to the other target and is passed over in an OS2
  // build.
  EXPECT_EQ(Sources("INVOKERES"),
            (std::vector<std::string>{
                "/src/Library/Source/RC/Curs_OS2.RC", "/src/Library/Source/RC/Menu.rc",
                "/src/IDE/Source/QXOrvD/Dialogs.RC", "/src/IDE/Source/Ide.RC"}));
  // Eighteen compiles: nine library groups, seven compiler sources and two for the IDE. The
  // indexes used below follow from this order, so 0 to 8 are the groups, 9 to 15 the compilers,
  // and 16 and 17 the IDE.
  EXPECT_EQ(
      Sources("INVOKEKPC"),
      (std::vector<std::string>{
          "/src/Library/Source/MakeRTL", "/src/Library/Source/MakeTP70",
          "/src/Library/Source/MakeKPCC", "/src/Library/Source/MakeDB",
          "/src/Library/Source/MakeCompnt", "/src/Library/Source/MakeDialog",
          "/src/Library/Source/MakeInternet", "/src/Library/Source/MakeMultiMedia",
          "/src/Library/Source/MakeRest", "/src/Compiler/Source/PAS/QXKPD10/QXKPD10",
          "/src/Compiler/Source/HLP/QXHLPD10/QXHLPD10", "/src/Compiler/Source/RC/QXRCD10/QXRCD10",
          "/src/Compiler/Source/PAS/QXKPC10/QXKPC10", "/src/Compiler/Source/HLP/QXHLPC10/QXHLPC10",
          "/src/Compiler/Source/RC/QXRCC10/QXRCC10", "/src/Compiler/Source/QXKPDB10/QXKPDB10",
          "/src/IDE/Source/QXOrvD/QXOrvD", "/src/IDE/Source/QXOrvel"}));

  const std::vector<FakeLibraryCall> pascal = libraries.CallsOf("INVOKEKPC");
  EXPECT_EQ(std::string(pascal[0].block.inc_src_dirs),
            "/src/Library/Source/RTL/;/src/Library/Source/RTL/OS2/;/src/Library/Source/RC/");
  EXPECT_EQ(std::string(pascal[3].block.inc_src_dirs),
            "/src/Library/Source/DB/;/src/Library/Source/DB/MySQL/");
  // MakeRest reads the same include folder as MakeTP70.
  EXPECT_EQ(std::string(pascal[8].block.inc_src_dirs), "/src/Library/Source/TP70/");
  EXPECT_EQ(std::string(pascal[8].block.out_dir), "/src/Library/Output/OS2/");
  // Index 12 is QXKPC10, the one compiler source that also includes the IDE's source folder.
  EXPECT_EQ(std::string(pascal[12].block.inc_src_dirs),
            "/src/Compiler/Source/SHARE/;/src/IDE/Source/");
  EXPECT_EQ(std::string(pascal[12].block.lib_dirs), "/src/Library/Output/OS2/");
  EXPECT_EQ(std::string(pascal[12].block.out_dir), "/src/Compiler/Output/OS2/");
  EXPECT_EQ(std::string(pascal[16].block.lib_dirs),
            "/src/Library/Output/OS2/;/src/Compiler/Output/OS2/");
  EXPECT_EQ(std::string(pascal[16].block.inc_src_dirs), "/src/IDE/Source/;/src/IDE/Source/QXOrvD/");
  // The last argument of CompileFile shows up in the -T option: 2 for QXOrvD here, 1 for QXOrvel
  // in the next call.
  EXPECT_EQ(std::string(pascal[16].block.options), " -M-OS2-O3-$I--T2-%S256-%H8192");
  EXPECT_EQ(std::string(pascal[17].block.options), " -M-OS2-O3-$I--T1-%S256-%H8192");
  EXPECT_EQ(std::string(pascal[17].block.inc_src_dirs), "/src/IDE/Source/");

  EXPECT_TRUE(fs.Exists("/src/Library/Output/OS2/CURSORS.KRF"));
  // The cursor file is renamed, not copied, so the old name must be gone.
  EXPECT_FALSE(fs.Exists("/src/Library/Output/OS2/Curs_OS2.KRF"));
  EXPECT_EQ(GetFile(fs, "/src/OS/OS2/Lib/MakeRTL.KPU"), "unit");
  for (const char* name :
       {"QXHLPC10.exe", "QXRCC10.exe", "QXKPC10.exe", "KPDLL25.DLL", "QXHLPD10.dll", "QXRCD10.dll",
        "QXKPD10.dll", "QXKPDB10.DLL", "QXOrvD.DLL", "QXOrvel.EXE"}) {
    EXPECT_TRUE(fs.Exists(std::string("/src/Bin/OS2/") + name)) << name;
  }
  EXPECT_EQ(GetFile(fs, "/src/Compiler/Output/OS2/KPDLL25.DLL"), "runtime 25");
  // The fixture has no KPDLL30.DLL beside the program, and the build succeeded without it.
  EXPECT_FALSE(fs.Exists("/src/Bin/OS2/KPDLL30.DLL"));
}

// What the last build left in the folders that CheckDirectories prepares:
// a whole build empties the target folders, an incremental one only the
// folder of the unit copies.
TEST_F(BuildSequenceTest, AnIncrementalRunKeepsOnlyTheCompileOutputFolders) {
  // One file for each kind of folder: the three compile outputs, the unit copies in OS, and
  // Notes.txt, which lies above the target folder and must survive both runs.
  const char* const left[] = {"/src/Compiler/Output/OS2/KpShare.ppu",
                              "/src/IDE/Output/OS2/QXOrvel.o",
                              "/src/Library/Output/OS2/.QXKPD10.state",
                              "/src/Library/Output/OS2/KpGone.KPU",
                              "/src/OS/OS2/Lib/KpGone.KPU",
                              "/src/Compiler/Output/Notes.txt"};
  for (const bool incremental : {false, true}) {
    // Put back at the start of each round, since the whole build of the first round has removed
    // most of them.
    for (const char* file : left) PutFile(fs, file, "last build");
    run.Incremental = incremental;
    ASSERT_TRUE(ParseParameters(run, {"/src"}));
    ASSERT_TRUE(CheckDirectories(run));
    for (const char* file : left) {
      const std::string path = file;
      // Only files inside a target folder count, so "/Output/OS2/" matches KpShare.ppu but not
      // "/Output/Notes.txt".
      const bool in_a_compile_target = path.find("/Output/OS2/") != std::string::npos;
      const bool kept =
          path.find("/OS/OS2/Lib/") == std::string::npos && (incremental || !in_a_compile_target);
      EXPECT_EQ(fs.Exists(path), kept) << path << (incremental ? " incremental" : " whole");
    }
  }
  std::vector<std::string> dels;
  for (const std::string& record : Records()) {
    if (record.rfind("DelDir:", 0) == 0) dels.push_back(record);
  }
  // The log covers both rounds: four folders emptied by the whole build, then only OS/OS2/Lib by
  // the incremental one.
  EXPECT_EQ(dels, (std::vector<std::string>{"DelDir:/src/Compiler/Output/OS2",
                                            "DelDir:/src/IDE/Output/OS2",
                                            "DelDir:/src/Library/Output/OS2",
                                            "DelDir:/src/OS/OS2/Lib", "DelDir:/src/OS/OS2/Lib"}));
}

// A link among the build's folders stops the run before its folder step, in
// a whole build as in an incremental one: what it points at keeps its files,
// nothing is made or copied, and no library is called.
TEST_F(BuildSequenceTest, ALinkedBuildFolderStopsTheRunBeforeItTouchesAnything) {
  for (const bool incremental : {false, true}) {
    PutFile(fs, "/outside/keep.txt", "outside");
    MakeDirs(fs, "/src/Library/");
    fs.AddSymlink("/src/Library/Output", "/outside");
    // Two links at once: both must appear among the reasons, while the result row can name only
    // the first.
    fs.AddSymlink("/src/Bin/OS2", "/outside");
    run.Incremental = incremental;
    // The same run serves both rounds, so the reasons of the first must not count in the second.
    run.Reasons.clear();
    const std::size_t calls = libraries.calls.size();  // those of the binding
    EXPECT_FALSE(BuildAll(run, {"/src"}));
    EXPECT_EQ(GetFile(fs, "/outside/keep.txt"), "outside");
    // Had the folder step run, it would have made the target folder OS2 through the link.
    EXPECT_FALSE(fs.Exists("/outside/OS2"));
    EXPECT_FALSE(fs.Exists("/src/Compiler/Output"));
    EXPECT_FALSE(fs.Exists("/src/OS/OS2"));
    EXPECT_EQ(libraries.calls.size(), calls);
    EXPECT_EQ(run.Reasons,
              (std::vector<std::string>{
                  "marbuild: /src/Library/Output/: is a symbolic link: the build's folders must "
                  "lie in the source tree",
                  "marbuild: /src/Bin/OS2/: is a symbolic link: the build's folders must lie in "
                  "the source tree"}));
    EXPECT_EQ(console.Row(10), "Error: The folder \"/src/Library/Output/\" is a link.");
  }
}

TEST_F(BuildSequenceTest, OptionalRuntimeLibraryIsCopiedWhenPresent) {
  // The file is stored in lower case while the build searches for KPDLL30.DLL, so it must be found
  // without regard to case. The copies carry the build's own spelling.
  PutFile(fs, "/prog/kpdll30.dll", "runtime 30");
  ASSERT_TRUE(BuildAll(run, {"/src"}));
  EXPECT_EQ(GetFile(fs, "/src/Bin/OS2/KPDLL30.DLL"), "runtime 30");
  EXPECT_EQ(GetFile(fs, "/src/Compiler/Output/OS2/KPDLL30.DLL"), "runtime 30");
}

TEST_F(BuildSequenceTest, MissingRuntimeLibraryStopsAtItsFirstCopy) {
  fs.DeleteFile("/prog/KPDLL25.DLL");
  EXPECT_FALSE(BuildAll(run, {"/src"}));
  EXPECT_TRUE(libraries.CallsOf("INVOKERES").empty());
  // The copy is recorded before it is tried, which is why the failed one is the last record.
  EXPECT_EQ(Records().back(), "Copy:/prog/KPDLL25.DLL --> /src/Bin/OS2/KPDLL25.DLL");
  EXPECT_EQ(run.Reasons, std::vector<std::string>{"marbuild: Copy /prog/KPDLL25.DLL --> "
                                                  "/src/Bin/OS2/KPDLL25.DLL: No such file or "
                                                  "directory"});
}

TEST_F(BuildSequenceTest, CompileErrorFinishesItsStepThenStops) {
  error_in = "MakeRTL";
  EXPECT_FALSE(BuildAll(run, {"/src"}));
  EXPECT_TRUE(run.BuildFailed);
  // The error comes from the first group, yet the other eight are compiled before the build stops
  // between two steps.
  EXPECT_EQ(Sources("INVOKEKPC").size(), 9u);  // all nine groups, no compiler source
  EXPECT_EQ(console.Row(6), "Error at [12,5] in MakeRTL.pas  \"Syntax error\"");
  EXPECT_EQ(console.Row(10), "");
  EXPECT_EQ(run.Reasons, std::vector<std::string>{"/x/MakeRTL.pas:12:5: error: Syntax error"});
}

TEST_F(BuildSequenceTest, LibraryFailureEndsTheResourceDirectoryAtOnce) {
  // Menu is the second script. Unlike a compile error, an exception from the library ends the step
  // at once, so the IDE scripts are never reached.
  throw_in = "Menu";
  EXPECT_FALSE(BuildAll(run, {"/src"}));
  EXPECT_TRUE(run.BuildFailed);
  EXPECT_EQ(Sources("INVOKERES"), (std::vector<std::string>{"/src/Library/Source/RC/Curs_OS2.RC",
                                                            "/src/Library/Source/RC/Menu.rc"}));
  EXPECT_TRUE(Sources("INVOKEKPC").empty());
  EXPECT_EQ(Records().back(), "Internal Compiler Error occured.");
  EXPECT_EQ(run.Reasons,
            std::vector<std::string>{"marbuild: Compile /src/Library/Source/RC/Menu.rc: "
                                     "internal compiler error: library failure"});
}

TEST_F(BuildSequenceTest, MissingBinDirectoryFailsTheFirstCopyIntoIt) {
  // CheckDirectories does not stop at a folder it cannot make, so the build gets as far as the
  // first copy into Bin/OS2 and leaves two reasons.
  ASSERT_TRUE(fs.Rename("/src/Bin", "/src/Bin.away"));
  EXPECT_FALSE(BuildAll(run, {"/src"}));
  EXPECT_FALSE(fs.Exists("/src/Bin/OS2"));
  EXPECT_EQ(Records().back(), "Copy:/prog/KPDLL25.DLL --> /src/Bin/OS2/KPDLL25.DLL");
  EXPECT_EQ(console.Row(10), "");
  // What failed, each with its reason: the folder, then the copy into it.
  EXPECT_EQ(run.Reasons,
            (std::vector<std::string>{
                "marbuild: mkDir /src/Bin/OS2/: No such file or directory",
                "marbuild: Copy /prog/KPDLL25.DLL --> /src/Bin/OS2/KPDLL25.DLL: No such file or "
                "directory"}));
}

TEST_F(BuildSequenceTest, FailedCopyAfterTheCompilesKeepsAllCompileButFails) {
  // Nothing needs the OS folder until the units are copied, so every compile succeeds first.
  ASSERT_TRUE(fs.Rename("/src/OS", "/src/OS.away"));
  EXPECT_FALSE(BuildAll(run, {"/src"}));
  EXPECT_FALSE(run.BuildFailed);  // the main block raises it from the result
  EXPECT_EQ(console.Row(10), "All Compile");
  // The units are copied in the order the search returns them, not in build order: MakeCompnt is
  // the first by name, though MakeRTL was compiled first.
  EXPECT_EQ(Records().back(),
            "Copy:/src/Library/Output/OS2/MakeCompnt.KPU --> /src/OS/OS2/Lib/MakeCompnt.KPU");
  EXPECT_EQ(run.Reasons, (std::vector<std::string>{
                             "marbuild: mkDir /src/OS/OS2/: No such file or directory",
                             "marbuild: mkDir /src/OS/OS2/Lib/: No such file or directory",
                             "marbuild: Copy /src/Library/Output/OS2/MakeCompnt.KPU --> "
                             "/src/OS/OS2/Lib/MakeCompnt.KPU: No such file or directory"}));
}

TEST_F(BuildSequenceTest, NoCompiledUnitCopiesNothingAndSucceeds) {
  libraries.on_invoke = [this](const std::string& entry, KpCompileParams& block) {
    // Only the library groups have names that start with "Make"; rfind with position 0 tests for
    // that prefix. The compilers and the IDE still produce their files, so CopyToBin has what it
    // needs.
    if (BaseName(block.source).rfind("Make", 0) != 0) Produce(entry, block);
  };
  ASSERT_TRUE(BuildAll(run, {"/src"}));
  EXPECT_TRUE(fs.Search("/src/OS/OS2/Lib/*.*", platform::kAnyFile).empty());
  EXPECT_TRUE(run.Reasons.empty());
}

TEST_F(BuildSequenceTest, MissingCursorResourceFailsTheRename) {
  // Menu.rc is still compiled, so the resource compile itself succeeds and the step fails only at
  // the rename.
  fs.DeleteFile("/src/Library/Source/RC/Curs_OS2.RC");
  EXPECT_FALSE(BuildAll(run, {"/src"}));
  EXPECT_TRUE(Sources("INVOKEKPC").empty());
  // The rename fails for want of the script, and the line says so.
  EXPECT_EQ(run.Reasons,
            std::vector<std::string>{"marbuild: Curs_OS2.RC expected in /src/Library/Source/RC/"});
}

TEST_F(BuildSequenceTest, CursorFileThatWasNotCompiledFailsTheRenameWithItsReason) {
  libraries.on_invoke = [this](const std::string& entry, KpCompileParams& block) {
    // The script exists but leaves no output, the counterpart of the test above: here the line
    // must give the rename and the file system's reason.
    if (BaseName(block.source) != "Curs_OS2") Produce(entry, block);
  };
  EXPECT_FALSE(BuildAll(run, {"/src"}));
  EXPECT_TRUE(Sources("INVOKEKPC").empty());
  EXPECT_EQ(run.Reasons, std::vector<std::string>{
                             "marbuild: Rename /src/Library/Output/OS2/Curs_OS2.KRF --> "
                             "/src/Library/Output/OS2/CURSORS.KRF: No such file or directory"});
}

TEST_F(BuildSequenceTest, Win32TargetUsesItsOwnMarkerAndExtensions) {
  // The rename looks for Curs_ plus the target name, so this build needs Curs_WIN32.KRW and hence
  // a script called Curs_WIN32.RC.
  PutFile(fs, "/src/Library/Source/RC/Curs_WIN32.RC");
  ASSERT_TRUE(BuildAll(run, {"/src", "-win32"}));
  // The OS2 script, which would sort before this one, is skipped for this target.
  EXPECT_EQ(Sources("INVOKERES").front(), "/src/Library/Source/RC/Curs_W32.RC");
  EXPECT_EQ(Sources("INVOKERES")[1], "/src/Library/Source/RC/Curs_WIN32.RC");
  EXPECT_TRUE(fs.Exists("/src/Library/Output/WIN32/CURSORS.KRW"));
  EXPECT_TRUE(fs.Exists("/src/OS/WIN32/Lib/MakeRTL.KPW"));
  EXPECT_EQ(std::string(libraries.CallsOf("INVOKERES").front().block.options), "-WIN32");
}

// An interruption that comes while one request's library call runs: the
// signal thread asks that library to stop, and the build stops there like a
// failed step, whatever step and library it is.
struct InterruptionCase {
  const char* name;
  const char* entry;      // the call during which the signal comes
  const char* source;     // its source's base name
  // Both counts include the interrupted call itself.
  size_t pascal_calls;    // INVOKEKPC calls made in all
  size_t resource_calls;  // INVOKERES calls made in all
};

void PrintTo(const InterruptionCase& c, std::ostream* out) { *out << c.name; }

// The base is already a test fixture, so only the parameter interface is added; TestWithParam
// would bring in a second testing::Test.
class InterruptedBuildTest : public BuildSequenceTest,
                             public testing::WithParamInterface<InterruptionCase> {};

TEST_P(InterruptedBuildTest, StopsAfterTheCallThatRanAndAsksItsLibraryToStop) {
  const InterruptionCase& c = GetParam();
  test_support::FakeInterruption interruption;
  run.interruption = &interruption;
  libraries.on_invoke = [&](const std::string& entry, KpCompileParams& block) {
    Produce(entry, block);
    if (entry == c.entry && BaseName(block.source) == c.source) {
      // Raised while the library call is still running, when the stop action is set, so that the
      // action reaches the library.
      interruption.Interrupt(SIGTERM);
    }
  };
  EXPECT_FALSE(BuildAll(run, {"/src"}));
  EXPECT_EQ(Sources("INVOKEKPC").size(), c.pascal_calls);
  EXPECT_EQ(Sources("INVOKERES").size(), c.resource_calls);
  // Exactly one request to stop: only the library whose call is running gets it.
  EXPECT_EQ(libraries.CallsOf("BREAKCOMPILER").size(), 1u);
  EXPECT_EQ(console.Row(10), "");
  // Holds for the last case too: QXOrvel is compiled by then, but the interruption is noticed
  // before the copy steps start.
  EXPECT_FALSE(fs.Exists("/src/Bin/OS2/QXOrvel.EXE"));
}

// The counts follow from the build order. QXRCD10 is the third compiler source after nine groups,
// so 9 + 3 = 12 Pascal calls, with both library scripts done. Dialogs is the first IDE script,
// after 9 + 7 = 16 Pascal calls, and so the third resource call.
const InterruptionCase kInterruptions[] = {
    {"FirstResourceScript", "INVOKERES", "Curs_OS2", 0, 1},
    {"LibraryGroup", "INVOKEKPC", "MakeTP70", 2, 2},
    {"CompilerLibrary", "INVOKEKPC", "QXRCD10", 12, 2},
    {"IDEResources", "INVOKERES", "Dialogs", 16, 3},
    {"IDEProgram", "INVOKEKPC", "QXOrvel", 18, 4},
};

INSTANTIATE_TEST_SUITE_P(Calls, InterruptedBuildTest, testing::ValuesIn(kInterruptions),
                         [](const testing::TestParamInfo<InterruptionCase>& info) {
                           return std::string(info.param.name);
                         });

// Interrupted once the third unit lies in the library folder of the OS tree.
class InterruptionAtTheThirdUnit : public platform::Interruption {
 public:
  explicit InterruptionAtTheThirdUnit(test_support::MemoryFileSystem& fs) : fs_(fs) {}
  // Worked out from the file system on each query rather than stored. The folder holds no units
  // during the compiles, so the answer stays 0 until the third copy is done.
  int Signal() const override {
    return fs_.Search("/src/OS/OS2/Lib/*.KPU", platform::kAnyFile).size() >= 3 ? SIGINT : 0;
  }

 private:
  test_support::MemoryFileSystem& fs_;
};

TEST_F(BuildSequenceTest, AnInterruptionDuringTheCopiesStopsAfterTheCopyInHand) {
  InterruptionAtTheThirdUnit interruption(fs);
  run.interruption = &interruption;
  EXPECT_FALSE(BuildAll(run, {"/src"}));
  EXPECT_EQ(fs.Search("/src/OS/OS2/Lib/*.KPU", platform::kAnyFile).size(), 3u);
  // By name the units start with MakeCompnt, MakeDB and MakeDialog, so the third copy is finished
  // and the fourth is never begun.
  EXPECT_EQ(Records().back(),
            "Copy:/src/Library/Output/OS2/MakeDialog.KPU --> /src/OS/OS2/Lib/MakeDialog.KPU");
  EXPECT_TRUE(fs.Search("/src/Bin/OS2/QX*.*", platform::kAnyFile).empty());
  // No library call is running during the copies, so there is none to ask.
  EXPECT_TRUE(libraries.CallsOf("BREAKCOMPILER").empty());
}

TEST_F(BuildSequenceTest, NoLibraryIsCalledOnceTheRunIsInterrupted) {
  test_support::FakeInterruption interruption;
  // Set before the build starts, so BuildAll returns right after parsing the parameters and runs
  // no step.
  interruption.signal = SIGHUP;
  run.interruption = &interruption;
  EXPECT_FALSE(BuildAll(run, {"/src"}));
  EXPECT_TRUE(Sources("INVOKERES").empty());
  EXPECT_TRUE(Sources("INVOKEKPC").empty());
  // Called directly because BuildAll never got this far: CompileFile has to notice the
  // interruption by itself and refuse.
  EXPECT_FALSE(compiler::CompileFile(run, "/src/Library/Source/MakeRTL", "/o/", "/o/", "", 2));
  EXPECT_TRUE(Sources("INVOKEKPC").empty());
}

// The stop action is the running call's only while the call runs.
TEST_F(BuildSequenceTest, AnInterruptionOutsideACallAsksNoLibrary) {
  test_support::FakeInterruption interruption;
  run.interruption = &interruption;
  ASSERT_TRUE(BuildAll(run, {"/src"}));
  // The action must be cleared when the last call returns; one left behind would make the late
  // signal below reach a library that is not at work.
  EXPECT_FALSE(interruption.stop_action);
  interruption.Interrupt(SIGINT);
  EXPECT_TRUE(libraries.CallsOf("BREAKCOMPILER").empty());
}

}  // namespace
}  // namespace build
