// QXKPD10.DLL loaded and called the way the build driver does it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/files.h"
#include "common/text_util.h"
#include "compiler/kp_plugin.h"
#include "kpd/child_process.h"
#include "plugin_paths.h"
#include "support/fault_report.h"
#include "support/files.h"
#include "support/plugin_library.h"
#include "support/pty_run.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/windows_programs.h"

namespace {

using test_support::FileExists;
using test_support::Held;
using test_support::ReportFault;
namespace fault_area = test_support::fault_area;
using test_support::Library;
using test_support::MessagesOfKind;
using test_support::RecordedMessages;
using test_support::ScopedEnv;
using test_support::SetSlot;
using test_support::TempDir;
using test_support::WriteFile;
using test_support::WriteFileWithMode;

// The options a request carries unless a test gives its own. They turn I/O checking off with -$I-,
// which the test of the options file relies on: it has to turn the checking on again with -Ci.
constexpr const char* kLibraryOptions = " -M-OS2-O3-$I--T2-%S256-%H8192";

// The library is loaded at the first call and stays loaded for the whole test process. Whatever it
// keeps in memory therefore passes from one test to the next, and a test that needs a fresh answer
// has to change a path or a file time.
Library& Qxkpd10() {
  static Library library(QXKPD10_PATH);
  return library;
}

bool FpcInstalled() { return qxkpd::FindProgram("fpc").has_value(); }

// A macro and not a function, because GTEST_SKIP returns from the function it stands in. Inside a
// helper it would leave the helper alone and the test body would go on without a compiler. Use it
// as the first statement of a test.
#define SKIP_WITHOUT_FPC() \
  if (!FpcInstalled()) GTEST_SKIP() << "fpc is not installed"

bool HasWorkDirectory(const std::string& dir) {
  for (const std::string& name : test_support::ListDir(dir)) {
    // The prefix is in small letters on purpose of the match: it takes work directories such as
    // ".qxkpd-PID-a1B2c3", while the library's lasting entries ".QXKPD10.state" and
    // ".QXKPD10.parked" differ in case and do not count.
    if (name.rfind(".qxkpd", 0) == 0) return true;
  }
  return false;
}

// A folder so deep that fpc could not name the files in it.
std::string DeepFolder(const TempDir& dir) {
  // 200 + 1 + 200 + 1 + 100 gives 502 characters below the temporary folder. Each single name
  // stays under the 255 bytes that Linux file systems commonly allow, so the folders can be made
  // although the whole path is very long.
  return dir.Sub(std::string(200, 'L') + "/" + std::string(200, 'M') + "/" + std::string(100, 'N'));
}

bool EndsWith(const std::string& text, const std::string& suffix) {
  // The sizes are compared first because the subtraction is unsigned: with text "a" and suffix
  // ".KPU", 1 - 4 would wrap round to a huge position and compare would throw std::out_of_range.
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Base of the tests here. A test writes sources below dir_, Compile or CompileLong hands a request
// to INVOKEKPC, and the library answers through RecordMessage into the list that RecordedMessages
// returns. The tests then read that list by kind: 1 is progress, 2 information such as "Output:"
// and "Up to date:", 3 a warning, 4 an error and 5 a fatal error.
class Qxkpd10Test : public ::testing::Test {
 protected:
  void SetUp() override {
    // The list and the hook belong to the process and not to the fixture, so leftovers of the test
    // before would be counted here. Compile does not empty the list itself: a test that compiles
    // more than once clears it between the calls when it wants the messages of the last one.
    RecordedMessages().clear();
    test_support::SetMessageHook(nullptr);
  }
  // Takes the hook off even when an ASSERT left the test before its own reset, so that a later
  // test that prints "started" is not stopped by it.
  void TearDown() override { test_support::SetMessageHook(nullptr); }

  // Fills the block as CompileFile does and calls INVOKEKPC.
  int32_t Compile(const std::string& source, const std::string& out, const std::string& lib,
                  const std::string& inc, const std::string& options = kLibraryOptions) {
    KpCompileParams params;
    KpCompileResult result;
    // Both blocks start as zeros, so a field that is not set below reaches the library as zero and
    // not as whatever was on the stack.
    std::memset(&params, 0, sizeof params);
    std::memset(&result, 0, sizeof result);
    params.request = KP_PASCAL_REQUEST;
    params.callback = test_support::RecordMessage;
    SetSlot(params.source, source);
    SetSlot(params.out_dir, out);
    SetSlot(params.text_800, "");
    SetSlot(params.lib_dirs, lib);
    SetSlot(params.inc_src_dirs, inc);
    SetSlot(params.text_1568, "");
    SetSlot(params.options, options);
    // The entry is looked up by its exported name, as a host of the library does it, and cast to
    // the type that kp_plugin.h declares. The tests take 0 as success and anything else as
    // failure.
    auto invoke = reinterpret_cast<KpInvokeEntry>(Qxkpd10().Entry("INVOKEKPC"));
    return invoke(&params, &result);
  }

  // The same with the long form of the block, as the build hands it to a
  // library that exports KPTEXTFORM: each slot holds its text when it fits.
  int32_t CompileLong(const std::string& source, const std::string& out, const std::string& lib,
                      const std::string& inc, const std::string& options = kLibraryOptions) {
    KpCompileParamsLong params;
    KpCompileResult result;
    std::memset(&params, 0, sizeof params);
    std::memset(&result, 0, sizeof result);
    params.block.request = KP_PASCAL_REQUEST;
    params.block.callback = test_support::RecordMessage;
    // Both forms of the block go to the same entry. The mark in the reserved bytes, together with
    // the size below, is what sets this block apart from the short one.
    const uint32_t mark = KP_LONG_FORM_MARK;
    std::memcpy(params.block.reserved_20, &mark, sizeof mark);
    params.size = KP_LONG_PARAMS_SIZE;
    // Pairs each text with its slot in the short block and with its address and length in the long
    // part. The addresses point into the caller's strings without a copy; that holds because the
    // strings are arguments of this method and live until the call of the library has returned.
    const std::pair<const std::string*, std::pair<char*, KpLongText*>> texts[] = {
        {&source, {params.block.source, &params.source}},
        {&lib, {params.block.lib_dirs, &params.lib_dirs}},
        {&out, {params.block.out_dir, &params.out_dir}},
        {&options, {params.block.options, &params.options}},
        {&inc, {params.block.inc_src_dirs, &params.inc_src_dirs}},
    };
    for (const auto& [text, where] : texts) {
      // A text of KP_TEXT_SLOT characters or more leaves its slot as the zeros from memset, and
      // the library can learn it only from the address and length, which are set in both cases.
      if (text->size() < KP_TEXT_SLOT) SetSlot(where.first, *text);
      where.second->address = reinterpret_cast<std::uintptr_t>(text->c_str());
      where.second->length = text->size();
    }
    auto invoke = reinterpret_cast<KpInvokeEntry>(Qxkpd10().Entry("INVOKEKPC"));
    return invoke(&params, &result);
  }

  // The one message of the compile, which must be a fatal error.
  test_support::Message OnlyFatal() {
    // EXPECT and not ASSERT, since the ASSERT macros return without a value and cannot stand in a
    // function that returns one. With no message at all an empty one is returned, so that the
    // caller's comparison fails instead of reading past the end of the list.
    EXPECT_EQ(RecordedMessages().size(), 1u);
    if (RecordedMessages().empty()) return {};
    EXPECT_EQ(RecordedMessages()[0].kind, 5);
    return RecordedMessages()[0];
  }

  // Google Test makes a new fixture object for each test, so no test sees the sources or outputs
  // of another one.
  TempDir dir_;
};

TEST_F(Qxkpd10Test, ExportsOnlyItsEntries) {
  for (const char* entry : {"INVOKEKPC", "LOADKPDLL", "FREEKPDLL", "BREAKCOMPILER"}) {
    EXPECT_NE(Qxkpd10().Entry(entry), nullptr) << entry;
  }
  // This is qxkpd::ParseFpcLine(std::string_view) by its mangled name, a function that must stay
  // hidden inside the library. Keep the string in step with the function's signature: a name that
  // does not exist is not found either, and the check would then pass whatever the library
  // exports.
  EXPECT_EQ(Qxkpd10().Entry("_ZN5qxkpd12ParseFpcLineESt17basic_string_viewIcSt11char_traitsIcEE"),
            nullptr);
}

TEST_F(Qxkpd10Test, RecordsTheProgramDirectory) {
  // The directory is passed as a Pascal short string: the first byte is the length, here 5 for the
  // five characters of "/opt/". The test reads nothing back; it shows that the two calls can be
  // made one after the other.
  const unsigned char dir[] = "\x05/opt/";
  reinterpret_cast<KpLoadDllEntry>(Qxkpd10().Entry("LOADKPDLL"))(dir);
  reinterpret_cast<KpFreeDllEntry>(Qxkpd10().Entry("FREEKPDLL"))();
}

TEST_F(Qxkpd10Test, CompilesAUnitUnderItsOwnSpelling) {
  SKIP_WITHOUT_FPC();
  WriteFile(dir_.Sub("Src/KpDemo.pas"),
            "unit KpDemo;\n\ninterface\n\nfunction Twice(x: LongInt): LongInt;\n\n"
            "implementation\n\nfunction Twice(x: LongInt): LongInt;\nvar\n  s: LongInt;\n"
            "begin\n  Twice := x * 2 + s;\nend;\n\nend.\n");
  test_support::MakeDirs(dir_.Sub("Out"));
  // The build composes names whose case need not match the tree's.
  EXPECT_EQ(Compile(dir_.Sub("SRC/KPDEMO"), dir_.Sub("out/"), dir_.Sub("Out/"), dir_.Sub("Src/")),
            0);

  EXPECT_TRUE(FileExists(dir_.Sub("Out/KpDemo.KPU")));
  EXPECT_TRUE(FileExists(dir_.Sub("Out/KpDemo.ppu")));
  // The .KPU is a byte-for-byte copy of the .ppu that fpc wrote. Both stay in the folder: fpc
  // looks for the .ppu, the build for the .KPU.
  EXPECT_EQ(test_support::ReadFile(dir_.Sub("Out/KpDemo.KPU")),
            test_support::ReadFile(dir_.Sub("Out/KpDemo.ppu")));
  EXPECT_FALSE(HasWorkDirectory(dir_.Sub("Out")));

  std::vector<test_support::Message> progress = MessagesOfKind(1);
  ASSERT_FALSE(progress.empty());
  // The request said SRC/KPDEMO; messages carry the spelling found on disk, with the extension.
  EXPECT_EQ(progress.front().file, dir_.Sub("Src/KpDemo.pas"));
  std::vector<test_support::Message> warnings = MessagesOfKind(3);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].text, "Local variable \"s\" does not seem to be initialized");
  EXPECT_EQ(warnings[0].line, 13);
  EXPECT_EQ(warnings[0].column, 20);
  EXPECT_TRUE(EndsWith(warnings[0].file, "/Src/KpDemo.pas")) << warnings[0].file;
  EXPECT_TRUE(MessagesOfKind(4).empty());
  EXPECT_TRUE(MessagesOfKind(5).empty());
}

TEST_F(Qxkpd10Test, CompilesALibraryAndAProgramUnderTheirOwnNames) {
  SKIP_WITHOUT_FPC();
  WriteFile(dir_.Sub("share/KpGreet.pas"),
            "unit KpGreet;\ninterface\nfunction Greeting: string;\nimplementation\n"
            "function Greeting: string;\nbegin\n  Greeting := 'Hello from HelloKp';\nend;\nend.\n");
  WriteFile(dir_.Sub("lib/qxlib.pas"),
            "library QXLib;\nuses KpGreet;\nfunction LibAnswer: LongInt; cdecl;\nbegin\n"
            "  LibAnswer := Length(Greeting);\nend;\nexports LibAnswer;\nbegin\nend.\n");
  WriteFile(dir_.Sub("prog/hello.pp"),
            "program HelloKp;\nuses KpGreet;\nbegin\n  WriteLn(Greeting);\nend.\n");
  test_support::MakeDirs(dir_.Sub("out"));

  EXPECT_EQ(Compile(dir_.Sub("lib/qxlib"), dir_.Sub("out/"), "", dir_.Sub("share/"),
                    " -M-OS2-O3-$I--T2-%S256-%H8192"),
            0);
  // The file is qxlib.pas but its heading says QXLib: the output is named after the heading, with
  // the spelling used there.
  EXPECT_TRUE(FileExists(dir_.Sub("out/QXLib.DLL")));
  // The first four bytes of an ELF file. The literal is split because a hexadecimal escape takes
  // every hexadecimal digit that follows, and E is one: "\x7fELF" in one piece would be read as a
  // single escape 7fE.
  EXPECT_EQ(test_support::ReadFile(dir_.Sub("out/QXLib.DLL")).substr(0, 4),
            "\x7f"
            "ELF");
  EXPECT_TRUE(FileExists(dir_.Sub("out/KpGreet.KPU")));  // the unit it needed

  RecordedMessages().clear();
  // The output folder now serves as the library folder too, so the program can take KpGreet as the
  // library's compile left it. The options differ from the first request in -T1 instead of -T2,
  // which asks for a program and gives the .EXE.
  EXPECT_EQ(Compile(dir_.Sub("prog/hello"), dir_.Sub("out/"), dir_.Sub("out/"), dir_.Sub("share/"),
                    " -M-OS2-O3-$I--T1-%S256-%H8192"),
            0);
  ASSERT_TRUE(FileExists(dir_.Sub("out/HelloKp.EXE")));
  EXPECT_TRUE(MessagesOfKind(4).empty());
  EXPECT_TRUE(MessagesOfKind(5).empty());
  // Running the file shows more than its presence: it was linked with KpGreet, can be executed and
  // prints what the unit returns.
  const test_support::PipedResult run =
      test_support::RunPiped({dir_.Sub("out/HelloKp.EXE")}, "", {}, "");
  EXPECT_EQ(run.out, "Hello from HelloKp\n");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_FALSE(HasWorkDirectory(dir_.Sub("out")));
}

// A Win32 request is compiled by the cross compiler for i386-win32: a PE DLL
// and a PE program under the names the build expects, the units as .KPW, and
// no warning about a switch that does not fit Windows.
TEST_F(Qxkpd10Test, CompilesForWindowsWithTheCrossToolchain) {
  SKIP_WITHOUT_FPC();
  const std::string missing = test_support::Win32ToolchainMissing();
  if (!missing.empty()) GTEST_SKIP() << missing;
  // KpGreet uses the windows unit and calls GetCurrentProcessId, so the source can be compiled and
  // linked only for a Windows target. A compile that quietly fell back to the native one would
  // fail here.
  WriteFile(
      dir_.Sub("share/KpGreet.pas"),
      "unit KpGreet;\ninterface\nfunction Greeting: string;\nimplementation\n"
      "uses windows;\nfunction Greeting: string;\nbegin\n"
      "  Greeting := 'Hello from Windows';\n  if GetCurrentProcessId = 0 then Greeting := '';\n"
      "end;\nend.\n");
  WriteFile(dir_.Sub("lib/qxlib.pas"),
            "library QXLib;\nuses KpGreet;\nfunction LibAnswer: LongInt; cdecl;\nbegin\n"
            "  LibAnswer := Length(Greeting);\nend;\nexports LibAnswer;\nbegin\nend.\n");
  WriteFile(dir_.Sub("prog/hello.pp"),
            "program HelloKp;\nuses KpGreet;\nbegin\n  WriteLn(Greeting);\nend.\n");
  test_support::MakeDirs(dir_.Sub("out"));

  EXPECT_EQ(Compile(dir_.Sub("lib/qxlib"), dir_.Sub("out/"), "", dir_.Sub("share/"),
                    " -M-WIN32-O3-$I--T2-%S256-%H8192"),
            0);
  EXPECT_EQ(test_support::PeKind(dir_.Sub("out/QXLib.DLL")), "DLL");
  // The extension of the unit copy tells the target: .KPW for Windows, .KPU for the native build.
  // Both are checked, since a .KPU here would be taken by a later native build.
  EXPECT_TRUE(FileExists(dir_.Sub("out/KpGreet.KPW")));
  EXPECT_FALSE(FileExists(dir_.Sub("out/KpGreet.KPU")));
  // No "PIC directive or switch ignored".
  for (const test_support::Message& warning : MessagesOfKind(3)) ADD_FAILURE() << warning.text;
  EXPECT_TRUE(MessagesOfKind(4).empty());
  EXPECT_TRUE(MessagesOfKind(5).empty());

  RecordedMessages().clear();
  EXPECT_EQ(Compile(dir_.Sub("prog/hello"), dir_.Sub("out/"), dir_.Sub("out/"), dir_.Sub("share/"),
                    " -M-WIN32-O3-$I--T1-%S256-%H8192"),
            0);
  EXPECT_EQ(test_support::PeKind(dir_.Sub("out/HelloKp.EXE")), "console program");
  EXPECT_TRUE(MessagesOfKind(3).empty());
  EXPECT_TRUE(MessagesOfKind(4).empty());
  EXPECT_TRUE(MessagesOfKind(5).empty());
  std::vector<std::string> names = test_support::ListDir(dir_.Sub("out"));
  // The order is by byte value: the dot comes before capitals and capitals before small letters,
  // hence ".QXKPD10.state" first and "qxlib.o" last.
  std::sort(names.begin(), names.end());
  // The whole folder is compared, so a forgotten temporary file fails the test as well. The object
  // files of the library and the program keep the names of their sources (hello.o, qxlib.o), while
  // the finished files have the names of the headings.
  EXPECT_EQ(names,
            std::vector<std::string>({".QXKPD10.state", "HelloKp.EXE", "KpGreet.KPW", "KpGreet.o",
                                      "KpGreet.ppu", "QXLib.DLL", "hello.o", "qxlib.o"}));
  EXPECT_FALSE(HasWorkDirectory(dir_.Sub("out")));
}

TEST_F(Qxkpd10Test, ReportsAnErrorAtItsLineAndColumn) {
  SKIP_WITHOUT_FPC();
  WriteFile(dir_.Sub("Bad.pas"),
            "unit Bad;\ninterface\nprocedure P;\nimplementation\nprocedure P;\nvar\n"
            "  unused: Integer;\nbegin\n  Frobnicate(1);\nend;\nend.\n");
  test_support::MakeDirs(dir_.Sub("out"));
  EXPECT_NE(Compile(dir_.Sub("Bad"), dir_.Sub("out/"), "", ""), 0);

  std::vector<test_support::Message> errors = MessagesOfKind(4);
  // One error exactly. fpc ends such a run with further lines of its own, and those must not be
  // counted as errors of the source.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].text, "Identifier not found \"Frobnicate\"");
  EXPECT_EQ(errors[0].file, dir_.Sub("Bad.pas"));
  // Frobnicate is called on the ninth line, after two blanks, hence column 3.
  EXPECT_EQ(errors[0].line, 9);
  EXPECT_EQ(errors[0].column, 3);
  // fpc's closing summaries ("Compilation aborted") are not further faults.
  EXPECT_TRUE(MessagesOfKind(5).empty());
  EXPECT_FALSE(FileExists(dir_.Sub("out/Bad.KPU")));
}

TEST_F(Qxkpd10Test, ReportsAFatalError) {
  SKIP_WITHOUT_FPC();
  WriteFile(dir_.Sub("Syn.pas"), "program Syn;\nbegin\n  writeln('x')\n  writeln('y');\nend.\n");
  test_support::MakeDirs(dir_.Sub("out"));
  EXPECT_NE(Compile(dir_.Sub("Syn"), dir_.Sub("out/"), "", ""), 0);

  std::vector<test_support::Message> fatals = MessagesOfKind(5);
  ASSERT_EQ(fatals.size(), 1u);
  EXPECT_EQ(fatals[0].text, "Syntax error, \";\" expected but \"identifier WRITELN\" found");
  EXPECT_EQ(fatals[0].line, 4);
  EXPECT_EQ(fatals[0].column, 3);
  EXPECT_FALSE(FileExists(dir_.Sub("out/Syn.EXE")));
}

// The .KPU files of `dir`, sorted.
std::vector<std::string> UnitCopies(const std::string& dir) {
  std::vector<std::string> copies;
  for (const std::string& name : test_support::ListDir(dir)) {
    // The comparison is exact in case, so neither .ppu files nor the .KPW copies of a Windows
    // build are listed.
    if (EndsWith(name, ".KPU")) copies.push_back(name);
  }
  return copies;
}

// One small source tree and the exact set of unit copies its compile must leave. The paths are
// relative, since each case gets a temporary folder of its own when it runs.
struct HeadingCase {
  const char* label;
  std::vector<std::pair<std::string, std::string>> files;  // below the test folder
  const char* source;                                      // without extension
  const char* inc_dirs;                                    // below the test folder
  std::vector<std::string> copies;                         // the .KPU files made
};

// Goes behind a heading such as "unit KpPart1;" and completes it to a unit that compiles and
// declares nothing.
const char* const kEmptyUnitBody = "\ninterface\nimplementation\nend.\n";

TEST_F(Qxkpd10Test, EveryUnitGetsItsCopyUnderTheNameOfItsHeading) {
  SKIP_WITHOUT_FPC();
  // A std::string, because the cases join it to string literals with +, which two C strings do not
  // allow.
  const std::string body = kEmptyUnitBody;
  const HeadingCase cases[] = {
      {"a heading in an include file",
       {{"Src/kpincl.pas", "{$I kpincl.inc}" + body}, {"Src/kpincl.inc", "unit KpIncl;\n"}},
       "Src/kpincl",
       "",
       {"KpIncl.KPU"}},
      {"a used unit whose heading is in an include file in a sub-folder",
       {{"Src/MakeGrp.pas", "unit MakeGrp;\ninterface\nuses KpIncl;\nimplementation\nend.\n"},
        {"Src/DB/kpincl.pas", "{$I inc/head.inc}" + body},
        {"Src/DB/inc/head.inc", "{$mode delphi}\n{$I name.inc}\n"},
        {"Src/DB/inc/name.inc", "unit KpIncl;\n"}},
       "Src/MakeGrp",
       "Src/;Src/DB/",
       {"KpIncl.KPU", "MakeGrp.KPU"}},
      {"an include found in the include directories",
       {{"Src/KpShared.pas", "{$INCLUDE 'heading.inc'}" + body},
        {"Shared/heading.inc", "Unit KpShared;\n"}},
       "Src/KpShared",
       "Shared/",
       {"KpShared.KPU"}},
      {"a heading in capitals after comments of every kind and directives",
       {{"Src/KpUpper.pas",
         "(* heading *)\n// line comment\n{ brace\n  comment }\n{$MODE OBJFPC}{$H+}\nUNIT "
         "KPUPPER;" +
             body}},
       "Src/KpUpper",
       "",
       {"KPUPPER.KPU"}},
      {"a heading in small letters",
       {{"Src/KpLower.pas", "{$mode delphi}\nUnit kplower;" + body}},
       "Src/KpLower",
       "",
       {"kplower.KPU"}},
  };
  for (const HeadingCase& c : cases) {
    SCOPED_TRACE(c.label);
    // A new folder for each case: copies left by the case before would otherwise appear in the
    // list compared at the end.
    TempDir dir;
    for (const auto& [name, text] : c.files) WriteFile(dir.Sub(name), text);
    test_support::MakeDirs(dir.Sub("Out"));
    std::string inc_dirs;
    // Turns the relative list into absolute folders, each ending in a semicolon: "Src/;Src/DB/"
    // becomes the two folders below the temporary one, in the same order.
    for (const std::string& inc : kpplugin::SplitList(c.inc_dirs)) inc_dirs += dir.Sub(inc) + ";";
    RecordedMessages().clear();

    EXPECT_EQ(Compile(dir.Sub(c.source), dir.Sub("Out/"), "", inc_dirs), 0);
    EXPECT_TRUE(MessagesOfKind(4).empty());
    EXPECT_TRUE(MessagesOfKind(5).empty());
    // The list must match as a whole. For KpUpper.pas with the heading KPUPPER, a second copy
    // named KpUpper.KPU next to KPUPPER.KPU would be a failure too.
    EXPECT_EQ(UnitCopies(dir.Sub("Out")), c.copies);
  }
}

// The threads of this process, as the system tells them.
std::size_t ThreadCount() { return test_support::ListDir("/proc/self/task").size(); }

// The library shares the work of a compile out to threads of its own; none of
// them outlives the call.
TEST_F(Qxkpd10Test, NoThreadOfTheLibraryOutlivesACompile) {
  SKIP_WITHOUT_FPC();
  std::string uses;
  for (int i = 1; i <= 24; ++i) {
    const std::string name = "KpPart" + std::to_string(i);
    WriteFile(dir_.Sub("Src/" + name + ".pas"), "unit " + name + ";" + kEmptyUnitBody);
    // Builds the uses clause "KpPart1, KpPart2, ..." with no comma before the first name.
    uses += (i == 1 ? "" : ", ") + name;
  }
  WriteFile(dir_.Sub("Src/MakeParts.pas"),
            "unit MakeParts;\ninterface\nuses " + uses + ";\nimplementation\nend.\n");
  test_support::MakeDirs(dir_.Sub("Out"));
  // Taken before the first compile. A worker thread that is still there after either round makes
  // the later count larger.
  const std::size_t before = ThreadCount();
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(Compile(dir_.Sub("Src/MakeParts"), dir_.Sub("Out/"), "", dir_.Sub("Src/")), 0);
    // The 24 parts and MakeParts itself. The second round runs on a folder that is already filled
    // and must end with the same 25 copies.
    EXPECT_EQ(UnitCopies(dir_.Sub("Out")).size(), 25u);
    EXPECT_EQ(ThreadCount(), before) << "after compile " << round;
  }
}

// A source for KpSeen and the fatal error it must give. The cases that compile and those that do
// not share one loop, which chooses its checks by whether fatal is empty.
struct VisibilityCase {
  const char* label;
  const char* source;  // of the unit KpSeen
  const char* fatal;   // empty when it compiles
};

// The build sees the base runtime units of Free Pascal (its rtl folder) and
// the folders of the request, nothing else of the installation.
TEST_F(Qxkpd10Test, ABuildSeesOnlyTheBaseRuntimeUnitsAndItsOwnFolders) {
  SKIP_WITHOUT_FPC();
  const VisibilityCase cases[] = {
      {"the rtl (objpas and sysutils among them) and a unit of the tree",
       "unit KpSeen;\n{$mode objfpc}{$H+}\ninterface\nuses SysUtils, Classes, Math, StrUtils0;\n"
       "implementation\nend.\n",
       ""},
      {"crt, a unit of the installation in rtl-console",
       "unit KpSeen;\ninterface\nuses Crt;\nimplementation\nend.\n",
       "Can't find unit Crt used by KpSeen"},
      {"strutils, a unit of the installation in rtl-objpas",
       "unit KpSeen;\ninterface\nuses StrUtils;\nimplementation\nend.\n",
       "Can't find unit StrUtils used by KpSeen"},
      {"the language of Free Pascal's standard configuration: goto and C operators",
       "unit KpSeen;\ninterface\nfunction Count: LongInt;\nimplementation\n"
       "function Count: LongInt;\nlabel done;\nvar n: LongInt;\nbegin\n  n := 1;\n  n += 2;\n"
       "  goto done;\ndone:\n  Count := n;\nend;\nend.\n",
       ""},
  };
  for (const VisibilityCase& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    WriteFile(dir.Sub("Src/KpSeen.pas"), c.source);
    // A unit of the tree, found through the request's folders.
    WriteFile(dir.Sub("Lib/StrUtils0.pas"), "unit StrUtils0;\ninterface\nimplementation\nend.\n");
    test_support::MakeDirs(dir.Sub("Out"));
    RecordedMessages().clear();

    // The folder Lib is handed over as an include and source folder, not as a library folder, and
    // StrUtils0 lies there as a source only. The first case therefore also shows that a unit is
    // compiled from a folder named by the request.
    int32_t result = Compile(dir.Sub("Src/KpSeen"), dir.Sub("Out/"), "", dir.Sub("Lib/"));
    std::vector<test_support::Message> fatals = MessagesOfKind(5);
    if (std::string(c.fatal).empty()) {
      EXPECT_EQ(result, 0);
      EXPECT_TRUE(fatals.empty());
      EXPECT_TRUE(FileExists(dir.Sub("Out/KpSeen.KPU")));
    } else {
      EXPECT_NE(result, 0);
      ASSERT_EQ(fatals.size(), 1u);
      EXPECT_EQ(fatals[0].text, c.fatal);
      EXPECT_EQ(fatals[0].file, dir.Sub("Src/KpSeen.pas"));
      // In both failing sources the uses clause stands on the third line. The error must point
      // into the unit that asks for Crt or StrUtils, not at the missing unit.
      EXPECT_EQ(fatals[0].line, 3);
      EXPECT_FALSE(FileExists(dir.Sub("Out/KpSeen.KPU")));
    }
  }
}

TEST_F(Qxkpd10Test, TheOptionsFileOfASourceReachesFpcAfterTheOptionString) {
  SKIP_WITHOUT_FPC();
  // Needs objfpc mode and huge strings (-S2h), a define, and I/O checking,
  // which the option string of the build turns off.
  WriteFile(dir_.Sub("Src/KpOpts.pas"),
            "unit KpOpts;\ninterface\n"
            "{$IFNDEF FROM_OPTIONS}{$FATAL FROM_OPTIONS is not defined}{$ENDIF}\n"
            "{$IFOPT I-}{$FATAL I/O checking expected}{$ENDIF}\n"
            "{$IFOPT H-}{$FATAL huge strings expected}{$ENDIF}\n"
            "type\n  TKpThing = class\n    function Name: string;\n  end;\n"
            "implementation\nfunction TKpThing.Name: string;\nbegin\n"
            "  Name := StringOfChar('x', 300);\nend;\nend.\n");
  test_support::MakeDirs(dir_.Sub("Out"));

  // Without the options file the first check of the source fails. $FATAL ends the compile on the
  // spot, so the two checks after it say nothing and exactly one message is expected.
  EXPECT_NE(Compile(dir_.Sub("Src/KpOpts"), dir_.Sub("Out/"), "", ""), 0);
  ASSERT_EQ(MessagesOfKind(5).size(), 1u);
  EXPECT_EQ(MessagesOfKind(5)[0].text, "User defined: FROM_OPTIONS is not defined");

  // The name differs from the source's in case, and the file holds what a reader must pass over: a
  // comment line, an empty line, blanks before an option and a comment behind one.
  WriteFile(dir_.Sub("Src/kpopts.FPCOPT"),
            "# the switches of this group\n\n  -S2h\n-dFROM_OPTIONS\n"
            "-Ci   # I/O checks on, whatever the build says\n");
  RecordedMessages().clear();
  // The option string still carries -$I-. The source compiles only when -Ci comes after it on
  // fpc's command line, because the later switch wins.
  EXPECT_EQ(Compile(dir_.Sub("Src/KpOpts"), dir_.Sub("Out/"), "", ""), 0);
  EXPECT_TRUE(MessagesOfKind(4).empty());
  EXPECT_TRUE(MessagesOfKind(5).empty());
  EXPECT_TRUE(FileExists(dir_.Sub("Out/KpOpts.KPU")));
}

// The linker fpc runs would write a map file, an import library or a list
// of dependencies wherever an options file told it to; the options file is
// refused before fpc runs, and what the group needs of the linker stays.
TEST_F(Qxkpd10Test, AnOptionsFileCannotMakeTheLinkerWriteOutsideTheBuild) {
  SKIP_WITHOUT_FPC();
  WriteFile(dir_.Sub("Src/KpLink.pas"), "program KpLink;\nbegin\n  WriteLn('linked');\nend.\n");
  test_support::MakeDirs(dir_.Sub("Out"));
  // One target exists already and the others do not: the first would show an overwritten file, the
  // others a new one.
  WriteFile(dir_.Sub("Elsewhere/kept.a"), "kept as it was\n");
  // The part after -k goes to the linker. The cases cover the file name joined by "=" and by a
  // blank, and options with one dash and with two.
  const struct {
    const char* option;
    const char* target;
  } refused[] = {
      {"-k-Map=", "Elsewhere/KpLink.map"},
      {"-k-Map ", "Elsewhere/KpLink.map"},
      {"-k--out-implib=", "Elsewhere/kept.a"},
      {"-k--dependency-file=", "Elsewhere/KpLink.d"},
  };
  for (const auto& c : refused) {
    const std::string option = c.option + dir_.Sub(c.target);
    SCOPED_TRACE(option);
    // The first line is an option that is allowed, so the refusal must name the second line. It
    // also shows that one refused option stops the request although the other is fine.
    WriteFile(dir_.Sub("Src/KpLink.fpcopt"), "-k--as-needed\n" + option + "\n");
    RecordedMessages().clear();
    EXPECT_NE(Compile(dir_.Sub("Src/KpLink"), dir_.Sub("Out/"), "", ""), 0);
    test_support::Message fatal = OnlyFatal();
    EXPECT_EQ(fatal.text, "KpLink.fpcopt:2: option " + option +
                              " is not allowed here (it would let the linker write outside the "
                              "build)");
    EXPECT_EQ(fatal.file, dir_.Sub("Src/KpLink.fpcopt"));
    EXPECT_EQ(fatal.line, 2);
    EXPECT_EQ(fatal.column, 1);
    EXPECT_FALSE(FileExists(dir_.Sub("Out/KpLink.EXE")));
    // The listing shows that no file was added and the next check that the old one kept its
    // contents. Together they cover both ways in which the linker could have written there.
    EXPECT_EQ(test_support::ListDir(dir_.Sub("Elsewhere")), std::vector<std::string>{"kept.a"});
    EXPECT_EQ(test_support::ReadFile(dir_.Sub("Elsewhere/kept.a")), "kept as it was\n");
  }

  // These four must pass. -M prints the map to the standard output and writes no file, yet it
  // begins like the refused -Map: a check by the first letters alone would refuse both.
  WriteFile(dir_.Sub("Src/KpLink.fpcopt"),
            "-k--as-needed\n-k-L" + dir_.Sub("Elsewhere") + "\n-k-z noexecstack\n-k-M\n");
  RecordedMessages().clear();
  EXPECT_EQ(Compile(dir_.Sub("Src/KpLink"), dir_.Sub("Out/"), "", ""), 0);
  EXPECT_TRUE(MessagesOfKind(5).empty());
  ASSERT_TRUE(FileExists(dir_.Sub("Out/KpLink.EXE")));
  EXPECT_EQ(test_support::RunPiped({dir_.Sub("Out/KpLink.EXE")}, "", {}, "").out, "linked\n");
  EXPECT_EQ(test_support::ListDir(dir_.Sub("Elsewhere")), std::vector<std::string>{"kept.a"});
}

TEST_F(Qxkpd10Test, FoldersOfAnyLengthCompileUnderTheirRealNames) {
  // Reported before the test can be skipped; what was seen follows at the end through
  // ReportObserved.
  ReportFault(fault_area::kDeepTrees,
              "source, include, library and output folders too long for fpc",
              "a unit, its include file, a library unit and a program below folders of 200, 200 "
              "and 100 characters, compiled by the real fpc through the long form of the block");
  SKIP_WITHOUT_FPC();
  const std::string deep = DeepFolder(dir_);
  test_support::MakeDirs(dir_.Sub("tmp"));
  // The short links are made below TMPDIR. With a folder of the test's own, an empty listing at
  // the end proves that they are gone, whatever else lies in the machine's temporary folder.
  ScopedEnv tmpdir("TMPDIR", dir_.Sub("tmp"));
  WriteFile(deep + "/Src/KpDemo.pas",
            "unit KpDemo;\n\ninterface\n\nuses KpLibU;\n\n{$I kpdemo.inc}\n\nimplementation\n\n"
            "function Twice(x: LongInt): LongInt;\nvar\n  s: LongInt;\nbegin\n"
            "  Twice := x * 2 + s + LibAnswer;\nend;\n\nend.\n");
  WriteFile(deep + "/Inc/kpdemo.inc", "function Twice(x: LongInt): LongInt;\n");
  WriteFile(deep + "/Lib/KpLibU.pas",
            "unit KpLibU;\ninterface\nfunction LibAnswer: LongInt;\nimplementation\n"
            "function LibAnswer: LongInt;\nbegin\n  LibAnswer := 42;\nend;\nend.\n");
  WriteFile(deep + "/Prog/KpProg.pas",
            "program KpProg;\nuses KpDemo;\nbegin\n  WriteLn('KpProg ran');\nend.\n");
  const std::string out = deep + "/Out/";
  test_support::MakeDirs(out);

  EXPECT_EQ(CompileLong(deep + "/Src/KpDemo", out, deep + "/Lib/", deep + "/Inc/"), 0);
  EXPECT_TRUE(FileExists(out + "KpDemo.KPU"));
  EXPECT_TRUE(FileExists(out + "KpLibU.KPU"));
  const std::vector<test_support::Message> progress = MessagesOfKind(1);
  ASSERT_GE(progress.size(), 2u);
  // The source of the request comes first and the unit it uses second, each under its real long
  // path. KpLibU is found through the library folder and compiled from its source there.
  EXPECT_EQ(progress[0].text, "Compiling " + deep + "/Src/KpDemo.pas");
  EXPECT_EQ(progress[0].file, deep + "/Src/KpDemo.pas");
  EXPECT_EQ(progress[1].file, deep + "/Lib/KpLibU.pas");
  const std::vector<test_support::Message> warnings = MessagesOfKind(3);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].file, deep + "/Src/KpDemo.pas");
  // The include directive does not shift the count: lines are those of KpDemo.pas itself. The
  // assignment is its fifteenth line, and s stands in column 20 behind "  Twice := x * 2 + ".
  EXPECT_EQ(warnings[0].line, 15);
  EXPECT_EQ(warnings[0].column, 20);
  std::vector<std::string> outputs;
  for (const test_support::Message& m : MessagesOfKind(2)) {
    if (m.text.rfind("Output: ", 0) == 0) outputs.push_back(m.text);
  }
  EXPECT_EQ(outputs, (std::vector<std::string>{"Output: " + out + "KpDemo.KPU",
                                               "Output: " + out + "KpLibU.KPU"}));

  RecordedMessages().clear();
  EXPECT_EQ(CompileLong(deep + "/Prog/KpProg", out, out, ""), 0);
  EXPECT_TRUE(MessagesOfKind(4).empty());
  EXPECT_TRUE(MessagesOfKind(5).empty());
  const test_support::PipedResult run = test_support::RunPiped({out + "KpProg.EXE"}, "", {}, "");
  EXPECT_EQ(run.out, "KpProg ran\n");
  // fpc's short names are nowhere to be seen, and gone.
  for (const test_support::Message& m : RecordedMessages()) {
    // The links are an inner detail of the library. Each path in a message, in the text as well as
    // in the file field, has to be turned back into the real folder before it reaches the host.
    EXPECT_EQ(m.text.find(".qxkpd-links-"), std::string::npos) << m.text;
    EXPECT_EQ(m.file.find(".qxkpd-links-"), std::string::npos) << m.file;
  }
  EXPECT_TRUE(test_support::ListDir(dir_.Sub("tmp")).empty());
  EXPECT_FALSE(HasWorkDirectory(out));
  test_support::ReportObserved(
      Held(FileExists(out + "KpDemo.KPU") && FileExists(out + "KpLibU.KPU"), "both units built") +
      ", the program printed \"" + test_support::Printable(run.out) + "\", " +
      Held(progress[0].file == deep + "/Src/KpDemo.pas", "messages name the real long folders") +
      ", " + Held(test_support::ListDir(dir_.Sub("tmp")).empty(), "no short link left"));
}

// --- Reuse of earlier compiles ----------------------------------------------

// Two groups and a program, as the build compiles them into kept folders:
// group A makes KpA (with an include file) and KpA2, group B makes KpB (which
// uses KpA), and the program prints what KpB says.
const std::pair<const char*, const char*> kReuseTree[] = {
    {"src/MakeA.pas", "unit MakeA;\ninterface\nuses KpA, KpA2;\nimplementation\nend.\n"},
    {"src/MakeB.pas", "unit MakeB;\ninterface\nuses KpB;\nimplementation\nend.\n"},
    {"src/A/KpA.pas",
     "unit KpA;\ninterface\n{$I KpA.inc}\nfunction Says: string;\nimplementation\n"
     "function Says: string;\nbegin\n  Says := 'A says ' + Word;\nend;\nend.\n"},
    {"src/A/KpA.inc", "const Word = 'hello';\n"},
    {"src/A/KpA2.pas",
     "unit KpA2;\ninterface\nuses KpA;\nfunction Twice: string;\nimplementation\n"
     "function Twice: string;\nbegin\n  Twice := Says + Says;\nend;\nend.\n"},
    {"src/B/KpB.pas",
     "unit KpB;\ninterface\nuses KpA;\nfunction Line: string;\nimplementation\n"
     "function Line: string;\nbegin\n  Line := '[' + Says + ']';\nend;\nend.\n"},
    {"src/P/Prog.pas", "program Prog;\nuses KpB;\nbegin\n  WriteLn(Line);\nend.\n"},
};

// What one build of the tree did, request by request.
struct ReuseBuild {
  // The first two lists have one entry for each request, in the order MakeA, MakeB, Prog. The
  // faults of all three requests are joined in one list.
  std::vector<std::set<std::string>> compiled;  // the modules of fpc's "Compiling" lines
  std::vector<bool> up_to_date;                 // fpc was not run
  std::vector<std::string> faults;              // errors and fatal errors, with their places
};

// What a build leaves: the copies for the build (names and bytes) and what
// the program prints.
struct ReuseResults {
  std::map<std::string, std::string> copies;
  std::string program_says;
  std::vector<std::string> faults;
  // Compares the copies by name and by each byte, the program's output and the faults. Two builds
  // are thus equal only when nobody who uses the outputs could tell them apart by these.
  bool operator==(const ReuseResults&) const = default;
};

// Google Test finds this function by the type of its argument when a comparison fails. It prints
// sizes in place of the binary unit files, which would make the message unreadable.
void PrintTo(const ReuseResults& results, std::ostream* out) {
  for (const auto& [name, bytes] : results.copies) *out << name << " (" << bytes.size() << ") ";
  *out << "says " << results.program_says;
  for (const std::string& fault : results.faults) *out << "; " << fault;
}

// Builds the tree again and again into the same folders. Build sends the three requests and sorts
// the messages, Results reads what lies on disk afterwards, and WholeBuildResults gives the
// yardstick from emptied folders. Change, SetModified and RewriteKeepingTime make the edits
// between two builds, with a time that fpc can or cannot notice.
class Qxkpd10ReuseTest : public Qxkpd10Test {
 protected:
  void SetUp() override {
    Qxkpd10Test::SetUp();
    // A skip in SetUp keeps the test body from running, so the tests of this class need no check
    // of their own.
    if (!FpcInstalled()) GTEST_SKIP() << "fpc is not installed";
    for (const auto& [name, text] : kReuseTree) WriteFile(dir_.Sub(name), text);
    test_support::MakeDirs(dir_.Sub("out"));
    test_support::MakeDirs(dir_.Sub("bin"));
  }

  ReuseBuild Build() {
    const std::string out = dir_.Sub("out/");
    // Each row holds source, output, library and include folders. The order of the rows counts:
    // MakeB gets only src/B as its source folder and finds KpA through the output folder, where
    // the first request has put it. The program goes to a folder of its own.
    const std::vector<std::array<std::string, 4>> requests = {
        {dir_.Sub("src/MakeA"), out, out, dir_.Sub("src/A/")},
        {dir_.Sub("src/MakeB"), out, out, dir_.Sub("src/B/")},
        {dir_.Sub("src/P/Prog"), dir_.Sub("bin/"), out, dir_.Sub("src/P/")},
    };
    ReuseBuild build;
    for (const auto& [source, out_dir, lib, inc] : requests) {
      RecordedMessages().clear();
      // The result is not checked here, since some tests build a tree that must fail. They look at
      // the faults and the outputs instead.
      Compile(source, out_dir, lib, inc, options_);
      std::set<std::string> compiled;
      bool up_to_date = false;
      for (const test_support::Message& m : RecordedMessages()) {
        if (m.kind == 1 && m.text.rfind("Compiling ", 0) == 0) {
          compiled.insert(kpplugin::BaseName(m.file));
        }
        // The message names the source with its extension, while the request names it without.
        if (m.kind == 2 && m.text == "Up to date: " + source + ".pas") up_to_date = true;
        if (m.kind == 4 || m.kind == 5) {
          // Gives for example "KpA2.pas:3:11: Can't find unit KpB used by KpA2". Folders are left
          // out, so the expected texts do not depend on the temporary path.
          build.faults.push_back(kpplugin::BaseName(m.file) + ":" + std::to_string(m.line) + ":" +
                                 std::to_string(m.column) + ": " + m.text);
        }
      }
      build.compiled.push_back(compiled);
      build.up_to_date.push_back(up_to_date);
    }
    return build;
  }

  ReuseResults Results(const ReuseBuild& build) {
    ReuseResults results;
    for (const std::string& name : UnitCopies(dir_.Sub("out"))) {
      results.copies[name] = test_support::ReadFile(dir_.Sub("out/" + name));
    }
    // A missing program leaves program_says empty, which is how the cases express a program that
    // failed to compile.
    if (FileExists(dir_.Sub("bin/Prog.EXE"))) {
      results.program_says = test_support::RunPiped({dir_.Sub("bin/Prog.EXE")}, "", {}, "").out;
    }
    results.faults = build.faults;
    return results;
  }

  // The results of a build into the emptied folders, as a build without
  // --incremental makes them: the plain files go, folders stay.
  ReuseResults WholeBuildResults() {
    // Works on the same two folders as Build and empties them, so nothing of the kept build can be
    // read from them afterwards.
    for (const char* folder : {"out", "bin"}) {
      for (const std::string& name : test_support::ListDir(dir_.Sub(folder))) {
        const std::string path = dir_.Sub(std::string(folder) + "/" + name);
        if (kpplugin::IsRegularFile(path)) unlink(path.c_str());
      }
    }
    return Results(Build());
  }

  // Rewrites a file of the tree; fpc sees the change by its time, 10 seconds on.
  void Change(const std::string& name, const std::string& from, const std::string& to) {
    const std::string path = dir_.Sub(name);
    std::string text = test_support::ReadFile(path);
    const std::size_t at = text.find(from);
    // Stops the edit when the text is not there. Without it, a tree whose sources were reworded
    // would be built unchanged and the test would prove nothing.
    ASSERT_NE(at, std::string::npos) << from;
    const long long modified = kpplugin::ModificationTime(path);
    WriteFile(path, text.replace(at, from.size(), to));
    // Counted from the old time of the file and not from the clock, so it does not matter how fast
    // the test runs. Two changes of one file in a row move it on by 20 seconds.
    SetModified(path, modified + 10 * 1000000000LL);
  }

  // Build passes this string with each of the three requests; a test sets it before its first
  // build to compile the whole tree with other options.
  std::string options_ = kLibraryOptions;

  static void SetModified(const std::string& path, long long nanoseconds) {
    // The first entry leaves the access time alone. The second splits the nanoseconds into seconds
    // and the rest: 1500000000 becomes 1 second and 500000000 nanoseconds.
    const timespec times[2] = {{0, UTIME_OMIT},
                               {static_cast<time_t>(nanoseconds / 1000000000LL),
                                static_cast<long>(nanoseconds % 1000000000LL)}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
  }

  // Rewrites a file in place with its time kept: a change that fpc does not
  // see by the time.
  static void RewriteKeepingTime(const std::string& path, const std::string& text) {
    // The time has to be read before the file is written, because writing sets a new one.
    const long long modified = kpplugin::ModificationTime(path);
    WriteFile(path, text);
    SetModified(path, modified);
  }
};

TEST_F(Qxkpd10ReuseTest, ThePascalLibraryTellsWhatItReusedAndWhatItCompiled) {
  const ReuseBuild first = Build();
  // MakeB compiles KpB but not KpA: that unit was made by the first request and is taken from the
  // output folder. The same holds for KpB when the program is compiled.
  EXPECT_EQ(first.compiled,
            (std::vector<std::set<std::string>>{
                {"MakeA.pas", "KpA.pas", "KpA2.pas"}, {"MakeB.pas", "KpB.pas"}, {"Prog.pas"}}));
  EXPECT_EQ(first.up_to_date, (std::vector<bool>{false, false, false}));
  const ReuseResults results = Results(first);
  EXPECT_EQ(results.program_says, "[A says hello]\n");
  const std::vector<std::string> names = {"KpA.KPU", "KpA2.KPU", "KpB.KPU", "MakeA.KPU",
                                          "MakeB.KPU"};
  EXPECT_EQ(UnitCopies(dir_.Sub("out")), names);
  EXPECT_TRUE(FileExists(dir_.Sub("out/.QXKPD10.state")));

  // Nothing changed: the groups and the program are up to date.
  const ReuseBuild second = Build();
  // No "Compiling" line at all, which goes with the three "Up to date" messages: fpc was not
  // started for any of the requests.
  EXPECT_EQ(second.compiled, (std::vector<std::set<std::string>>{{}, {}, {}}));
  EXPECT_EQ(second.up_to_date, (std::vector<bool>{true, true, true}));
  EXPECT_EQ(Results(second), results);
  EXPECT_FALSE(HasWorkDirectory(dir_.Sub("out")));
  EXPECT_FALSE(FileExists(dir_.Sub("out/.QXKPD10.parked")));
}

// Declared ahead because the two types need each other: a case holds a function that takes the
// test, and the test class has the case as its parameter.
class Qxkpd10ReuseCaseTest;

// One edit of the tree and what the next build must do. The function runs between two builds;
// compiled and up_to_date are in the order of the requests, and an empty set means that fpc named
// no source.
struct ReuseCase {
  const char* name;
  std::function<void(Qxkpd10ReuseCaseTest&)> change;
  std::vector<std::set<std::string>> compiled;
  std::vector<bool> up_to_date;
  std::string program_says;  // empty: no program
};

// The cases are functions outside the class, so the helpers they call, which are protected in the
// base, are made public here with using declarations.
class Qxkpd10ReuseCaseTest : public Qxkpd10ReuseTest,
                             public ::testing::WithParamInterface<ReuseCase> {
 public:
  using Qxkpd10ReuseTest::Change;
  using Qxkpd10ReuseTest::SetModified;
  std::string Path(const std::string& name) const { return dir_.Sub(name); }
  // Rewrites a file in place with its time kept, as damage that leaves no trace in it.
  void Rewrite(const std::string& name, const std::string& text) {
    RewriteKeepingTime(Path(name), text);
  }
};

// Without it a failing case would be shown as the raw bytes of the structure.
void PrintTo(const ReuseCase& c, std::ostream* out) { *out << c.name; }

// After each change the kept folders give what emptied folders give, and
// fpc compiled no more than what changed and what depends on it.
TEST_P(Qxkpd10ReuseCaseTest, AChangedTreeGivesWhatAWholeBuildGives) {
  const ReuseCase& c = GetParam();
  Build();
  c.change(*this);
  const ReuseBuild build = Build();
  EXPECT_EQ(build.compiled, c.compiled);
  EXPECT_EQ(build.up_to_date, c.up_to_date);
  // Read into a variable first, since WholeBuildResults empties the folders that this reads. The
  // equality at the end then compares the kept build with one from nothing.
  const ReuseResults results = Results(build);
  EXPECT_EQ(results.program_says, c.program_says);
  EXPECT_EQ(results, WholeBuildResults());
}

// The lists show how far a change travels. A new implementation of KpA leaves KpA2 and group B
// alone, because the interface they were compiled against is the same, but the program is linked
// again to take in the new object file. A change of the interface reaches each unit that uses KpA,
// in both groups.
const ReuseCase kReuseCases[] = {
    {"Implementation",
     [](Qxkpd10ReuseCaseTest& t) { t.Change("src/A/KpA.pas", "'A says '", "'A tells '"); },
     {{"MakeA.pas", "KpA.pas"}, {}, {"Prog.pas"}},
     {false, true, false},
     "[A tells hello]\n"},
    {"Interface",
     [](Qxkpd10ReuseCaseTest& t) {
       // The text "function Says: string;" occurs twice in the unit. The "impl" behind it ties the
       // edit to the declaration in the interface section, where a new function changes what other
       // units see.
       t.Change("src/A/KpA.pas", "function Says: string;\nimpl",
                "function Says: string;\nfunction Level: Integer;\nimpl");
       // Gives the new function its body, without which the unit would not compile. "end;"
       // followed by "end." occurs once, at the close of the unit.
       t.Change("src/A/KpA.pas", "end;\nend.",
                "end;\nfunction Level: Integer;\nbegin\n"
                "  Level := 2;\nend;\nend.");
     },
     {{"MakeA.pas", "KpA.pas", "KpA2.pas"}, {"MakeB.pas", "KpB.pas"}, {"Prog.pas"}},
     {false, false, false},
     "[A says hello]\n"},
    {"IncludeFile",
     [](Qxkpd10ReuseCaseTest& t) { t.Change("src/A/KpA.inc", "'hello'", "'hi'"); },
     {{"MakeA.pas", "KpA.pas", "KpA2.pas"}, {"MakeB.pas", "KpB.pas"}, {"Prog.pas"}},
     {false, false, false},
     "[A says hi]\n"},
    // The options file lies beside both make files: group A compiles again
    // and finds nothing to do, group B compiles from scratch into the same
    // bytes, and the program is up to date.
    {"OptionsFile",
     [](Qxkpd10ReuseCaseTest& t) { WriteFile(t.Path("src/MakeB.fpcopt"), "-dKP_EXTRA\n"); },
     {{"MakeA.pas"}, {"MakeB.pas", "KpB.pas"}, {}},
     {false, false, true},
     "[A says hello]\n"},
    // fpc compares the times of sources in whole seconds.
    {"ChangeWithinTheSecond",
     [](Qxkpd10ReuseCaseTest& t) {
       const std::string path = t.Path("src/A/KpA.pas");
       const long long modified = kpplugin::ModificationTime(path);
       std::string text = test_support::ReadFile(path);
       // The new text has the same nine characters, quotes included, so the size of the file does
       // not give the change away.
       text.replace(text.find("'A says '"), 9, "'A SAYS '");
       WriteFile(path, text);
       const long long second = modified - modified % 1000000000LL;
       // Moves the time by one nanosecond but keeps the second. At the last nanosecond it wraps to
       // the start: 5.999999999 becomes 5.000000000 and not 6. KpA2 is compiled as well here,
       // unlike in the case "Implementation", where fpc can see the change by itself.
       t.SetModified(path, second + (modified % 1000000000LL + 1) % 1000000000LL);
     },
     {{"MakeA.pas", "KpA.pas", "KpA2.pas"}, {}, {"Prog.pas"}},
     {false, true, false},
     "[A SAYS hello]\n"},
    // fpc would take KpA2.ppu; the make file fails as from the sources.
    {"RemovedUnit",
     [](Qxkpd10ReuseCaseTest& t) { unlink(t.Path("src/A/KpA2.pas").c_str()); },
     {{"MakeA.pas", "KpA.pas"}, {}, {"Prog.pas"}},
     {false, true, false},
     "[A says hello]\n"},
    // KpA2 is reached no more: its unit file goes with it.
    {"UnitNoLongerUsed",
     [](Qxkpd10ReuseCaseTest& t) { t.Change("src/MakeA.pas", "KpA, KpA2;", "KpA;"); },
     {{"MakeA.pas"}, {"MakeB.pas"}, {"Prog.pas"}},
     {false, false, false},
     "[A says hello]\n"},
    {"NewUnit",
     [](Qxkpd10ReuseCaseTest& t) {
       WriteFile(t.Path("src/A/KpA3.pas"), "unit KpA3;\ninterface\nimplementation\nend.\n");
       t.Change("src/MakeA.pas", "KpA, KpA2;", "KpA, KpA2, KpA3;");
     },
     {{"MakeA.pas", "KpA3.pas"}, {"MakeB.pas"}, {"Prog.pas"}},
     {false, false, false},
     "[A says hello]\n"},
    // A program that fails leaves no program from the build before.
    {"FailedProgram",
     [](Qxkpd10ReuseCaseTest& t) {
       t.Change("src/P/Prog.pas", "WriteLn(Line);", "WriteLn(Lines);");
     },
     {{}, {}, {"Prog.pas"}},
     {true, true, false},
     ""},
    // Outputs damaged between builds are compiled anew, as in an emptied
    // folder: the group compiles from scratch, and KpB, which uses KpA,
    // finds it as it was; so does the program, made of the same bytes.
    {"DeletedObjectFile",
     [](Qxkpd10ReuseCaseTest& t) { unlink(t.Path("out/KpA.o").c_str()); },
     {{"MakeA.pas", "KpA.pas", "KpA2.pas"}, {}, {}},
     {false, true, true},
     "[A says hello]\n"},
    {"ZeroedObjectFile",
     [](Qxkpd10ReuseCaseTest& t) { WriteFile(t.Path("out/KpA.o"), ""); },
     {{"MakeA.pas", "KpA.pas", "KpA2.pas"}, {}, {}},
     {false, true, true},
     "[A says hello]\n"},
    {"OverwrittenUnitFile",
     [](Qxkpd10ReuseCaseTest& t) {
       std::string ppu = test_support::ReadFile(t.Path("out/KpA.ppu"));
       // The damage begins at byte 64, behind the 40 bytes of the header, so the format mark and
       // the checksums there stay as they were. Size and time are kept too; what is left to notice
       // is the contents.
       ppu.replace(64, 16, "0123456789abcdef");
       t.Rewrite("out/KpA.ppu", ppu);
     },
     {{"MakeA.pas", "KpA.pas", "KpA2.pas"}, {}, {}},
     {false, true, true},
     "[A says hello]\n"},
    {"UnitFileOfAnotherUnit",
     [](Qxkpd10ReuseCaseTest& t) {
       // A well-formed unit file with valid checksums, but of the wrong unit. A check of the
       // format alone would accept it.
       t.Rewrite("out/KpA2.ppu", test_support::ReadFile(t.Path("out/KpB.ppu")));
     },
     {{"MakeA.pas", "KpA.pas", "KpA2.pas"}, {}, {}},
     {false, true, true},
     "[A says hello]\n"},
    // An edited copy is made again from its .ppu; nothing needs compiling.
    {"EditedCopy",
     [](Qxkpd10ReuseCaseTest& t) {
       t.Rewrite("out/KpA.KPU", test_support::ReadFile(t.Path("out/KpA.KPU")) + "edited");
     },
     {{"MakeA.pas"}, {}, {}},
     {false, true, true},
     "[A says hello]\n"},
    // Contents of the same size whose old time is put back (touch -r): fpc
    // cannot see it, the hash does.
    {"TimePutBack",
     [](Qxkpd10ReuseCaseTest& t) { t.Rewrite("src/A/KpA.inc", "const Word = 'HELLO';\n"); },
     {{"MakeA.pas", "KpA.pas", "KpA2.pas"}, {"MakeB.pas", "KpB.pas"}, {"Prog.pas"}},
     {false, false, false},
     "[A says HELLO]\n"},
    // A program that is not as it was made is linked anew.
    {"ProgramRemoved",
     [](Qxkpd10ReuseCaseTest& t) { unlink(t.Path("bin/Prog.EXE").c_str()); },
     {{}, {}, {"Prog.pas"}},
     {true, true, false},
     "[A says hello]\n"},
    {"ProgramDamaged",
     [](Qxkpd10ReuseCaseTest& t) {
       std::string program = test_support::ReadFile(t.Path("bin/Prog.EXE"));
       // Overwrites 16 bytes in the middle and keeps size and time, so the program has to be
       // recognised as damaged by its contents.
       program.replace(program.size() / 2, 16, "0123456789abcdef");
       t.Rewrite("bin/Prog.EXE", program);
     },
     {{}, {}, {"Prog.pas"}},
     {true, true, false},
     "[A says hello]\n"},
};

// Makes one test for each case, named after it. Google Test wants these names to be unique and
// made of letters and digits, which a new case has to respect.
INSTANTIATE_TEST_SUITE_P(Changes, Qxkpd10ReuseCaseTest, ::testing::ValuesIn(kReuseCases),
                         [](const ::testing::TestParamInfo<ReuseCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(Qxkpd10ReuseTest, AnotherCompilerCompilesEverythingAgain) {
  const std::string wrapper = dir_.Sub("fpc-wrapper");
  // The script passes everything on to the real fpc, so its answers and outputs are the same
  // before and after the change. The only difference between the two builds is a comment line in
  // the script that QXKPD_FPC names.
  WriteFileWithMode(wrapper, "#!/bin/sh\nexec fpc \"$@\"\n", 0755);
  ScopedEnv fpc("QXKPD_FPC", wrapper);
  Build();
  WriteFileWithMode(wrapper, "#!/bin/sh\n# another compiler\nexec fpc \"$@\"\n", 0755);
  const ReuseBuild build = Build();
  EXPECT_EQ(build.compiled,
            (std::vector<std::set<std::string>>{
                {"MakeA.pas", "KpA.pas", "KpA2.pas"}, {"MakeB.pas", "KpB.pas"}, {"Prog.pas"}}));
  const ReuseResults results = Results(build);
  EXPECT_EQ(results, WholeBuildResults());
}

// -B asks fpc to compile every unit it finds again: no group is up to date.
TEST_F(Qxkpd10ReuseTest, BuildAllCompilesEveryUnitEachTime) {
  options_ = " -B-OS2-O3-$I--T2-%S256-%H8192";
  Build();
  const ReuseBuild build = Build();
  EXPECT_EQ(build.up_to_date, (std::vector<bool>{false, false, false}));
  // With -B the used units are compiled again although their unit files are there and current.
  EXPECT_EQ(build.compiled[0], (std::set<std::string>{"MakeA.pas", "KpA.pas", "KpA2.pas"}));
  EXPECT_EQ(Results(build), WholeBuildResults());
}

TEST_F(Qxkpd10ReuseTest, AStateThatCannotBeReadReusesNothing) {
  Build();
  WriteFile(dir_.Sub("out/.QXKPD10.state"), "qxkpd-state 1\nunit\tbroken\n");
  // A copy with no unit behind it. With the state unreadable the library cannot know it from the
  // record of the last build, and yet it must not stay, as a build into emptied folders would not
  // have it.
  WriteFile(dir_.Sub("out/KpStray.KPU"), "a copy of no unit");
  const ReuseBuild build = Build();
  // The units come out as the same bytes: the program in its own folder holds.
  EXPECT_EQ(build.compiled,
            (std::vector<std::set<std::string>>{
                {"MakeA.pas", "KpA.pas", "KpA2.pas"}, {"MakeB.pas", "KpB.pas"}, {}}));
  EXPECT_FALSE(FileExists(dir_.Sub("out/KpStray.KPU")));
  const ReuseResults results = Results(build);
  EXPECT_EQ(results, WholeBuildResults());
}

// A build that begins anew in the same folders: what the first group does
// not reach is out of sight until the group that made it comes.
TEST_F(Qxkpd10ReuseTest, UnitsOfLaterGroupsAreOutOfSightUntilTheirGroupComes) {
  Build();
  // Group A now uses KpB of the later group B: compiled from the sources,
  // that fails, whatever the folder still holds of the build before.
  Change("src/A/KpA2.pas", "uses KpA;", "uses KpA, KpB;");
  const ReuseBuild build = Build();
  ASSERT_FALSE(build.faults.empty());
  // After the edit the third line reads "uses KpA, KpB;", and KpB begins in its column 11. It is
  // the first fault of the build; KpB.ppu of the earlier build lies in the output folder but must
  // not satisfy the clause.
  EXPECT_EQ(build.faults[0], "KpA2.pas:3:11: Can't find unit KpB used by KpA2");
  EXPECT_EQ(Results(build), WholeBuildResults());
}

// A link planted in an output folder, in the place of the library's own
// entries or of a unit's files, is removed as a link: what it points at (a
// folder outside with read-only files and folders, or a file) comes out
// byte for byte as it was, in a build into emptied folders as in one that
// reuses them, and the build gives what a whole build gives.
TEST_F(Qxkpd10ReuseTest, ALinkInAnOutputFolderLeadsNowhere) {
  // Links that take the place of the library's own entries and of files that belong to a unit.
  // to_folder chooses whether the link points at the outside folder or at the single file.
  const struct {
    const char* name;
    bool to_folder;
  } plants[] = {{".QXKPD10.parked", true}, {".QXKPD10.state", false}, {"KpA.ppu", false},
                {"KpB.ppu", false},        {"KpA.o", false},          {"KpA.KPU", false},
                {"KpA.s", false}};
  const std::string outside = dir_.Sub("outside");
  for (const bool incremental : {false, true}) {
    for (const auto& plant : plants) {
      SCOPED_TRACE(std::string(plant.name) + (incremental ? ", incremental" : ", whole"));
      for (const char* folder : {"out", "bin", "outside"}) {
        // Starts each round from empty folders, so that a link or an output of the round before
        // has no part in it.
        test_support::RemoveTree(dir_.Sub(folder));
        test_support::MakeDirs(dir_.Sub(folder));
      }
      if (incremental) Build();
      WriteFile(outside + "/folder/keep.txt", "kept");
      WriteFile(outside + "/folder/sub/deep.txt", "deep");
      WriteFile(outside + "/file", "outside file");
      // Read-only files in a read-only folder: a cleaning step that went through the link would
      // have to change their modes before it could delete them.
      chmod((outside + "/folder/keep.txt").c_str(), 0444);
      chmod((outside + "/folder/sub/deep.txt").c_str(), 0444);
      chmod((outside + "/folder/sub").c_str(), 0555);
      const std::string link = dir_.Sub("out/") + plant.name;
      // In an incremental round the earlier build has put a real entry at this place; symlink
      // would fail as long as it exists.
      unlink(link.c_str());
      ASSERT_EQ(symlink((outside + (plant.to_folder ? "/folder" : "/file")).c_str(), link.c_str()),
                0);
      const std::map<std::string, std::string> before = test_support::TreeSnapshot(outside);
      const ReuseBuild build = Build();
      EXPECT_EQ(test_support::TreeSnapshot(outside), before);
      struct stat st;
      // lstat looks at the entry itself, where stat would follow the link. The build may have put
      // a plain file in this place or nothing, but the link must be gone.
      EXPECT_FALSE(lstat(link.c_str(), &st) == 0 && S_ISLNK(st.st_mode));
      // The text behind << is evaluated only when the check fails, and then the list has a first
      // element.
      EXPECT_TRUE(build.faults.empty()) << build.faults.front();
      EXPECT_EQ(Results(build), WholeBuildResults());
      // The folder gets its write permission back; otherwise RemoveTree of the next round could
      // not delete what is in it.
      chmod((outside + "/folder/sub").c_str(), 0755);
    }
  }
}

// An include file outside every folder of the request, named with its whole
// path, rewritten with the same size in the same second: fpc cannot tell,
// the library does.
TEST_F(Qxkpd10ReuseTest, AnIncludeFileElsewhereIsWatchedToo) {
  const std::string include = dir_.Sub("elsewhere/word.inc");
  WriteFile(include, "const Word = 'hello';\n");
  WriteFile(dir_.Sub("src/A/KpA.pas"),
            "unit KpA;\ninterface\n{$I " + include +
                "}\nfunction Says: string;\nimplementation\n"
                "function Says: string;\nbegin\n  Says := 'A says ' + Word;\nend;\nend.\n");
  Build();
  const long long modified = kpplugin::ModificationTime(include);
  WriteFile(include, "const Word = 'HELLO';\n");
  // Stays in the same second and moves on by one nanosecond, wrapping at the end: 5.999999999
  // becomes 5.000000000. The new word has as many letters as the old, so the size is equal too.
  SetModified(include, modified - modified % 1000000000LL + (modified + 1) % 1000000000LL);
  const ReuseBuild build = Build();
  // The included constant is part of the interface of KpA, so the edit reaches both groups and the
  // program.
  EXPECT_EQ(build.up_to_date, (std::vector<bool>{false, false, false}));
  const ReuseResults results = Results(build);
  EXPECT_EQ(results.program_says, "[A says HELLO]\n");
  EXPECT_EQ(results, WholeBuildResults());
}

// A program made in the output folder of the groups links the object files
// of their units: an implementation changed there (whose .ppu checksums may
// stay the same) makes it link again.
TEST_F(Qxkpd10ReuseTest, AProgramBesideTheUnitsItLinksIsLinkedWhenTheyChange) {
  WriteFile(dir_.Sub("src/Q/Q.pas"), "program Q;\nuses KpA;\nbegin\n  WriteLn(Says);\nend.\n");
  const std::string out = dir_.Sub("out/");
  // Compiles group A and then Q into one folder and tells whether Q was up to date. The messages
  // are cleared between the two requests, so only those of Q are searched.
  auto build = [&] {
    RecordedMessages().clear();
    Compile(dir_.Sub("src/MakeA"), out, out, dir_.Sub("src/A/"), options_);
    RecordedMessages().clear();
    Compile(dir_.Sub("src/Q/Q"), out, out, dir_.Sub("src/Q/"), options_);
    bool up_to_date = false;
    for (const test_support::Message& m : RecordedMessages()) {
      up_to_date = up_to_date || m.text == "Up to date: " + dir_.Sub("src/Q/Q.pas");
    }
    return up_to_date;
  };
  build();
  // Shows first that the program can be up to date in this folder. Without this, the false after
  // the edit could not be put down to the edit.
  EXPECT_TRUE(build());
  Change("src/A/KpA.pas", "'A says '", "'A tells '");
  EXPECT_FALSE(build());
  EXPECT_EQ(test_support::RunPiped({out + "Q.EXE"}, "", {}, "").out, "A tells hello\n");
}

// What a program's own source reads by a path is known to no .ppu: such a
// program is linked anew each time, and gives what a whole build gives.
TEST_F(Qxkpd10ReuseTest, AProgramThatIncludesByAPathIsLinkedEachTime) {
  const std::string include = dir_.Sub("elsewhere/word.inc");
  WriteFile(include, "const Word = 'hello';\n");
  WriteFile(dir_.Sub("src/P/Prog.pas"), "program Prog;\nuses KpB;\n{$I " + include +
                                            "}\nbegin\n  WriteLn(Line, Word);\nend.\n");
  Build();
  RewriteKeepingTime(include, "const Word = 'HELLO';\n");
  const ReuseBuild build = Build();
  // The edited file is included by the program alone, so both groups stay up to date.
  EXPECT_EQ(build.up_to_date, (std::vector<bool>{true, true, false}));
  const ReuseResults results = Results(build);
  // The two words come from different files: Line still gives the "hello" of src/A/KpA.inc, while
  // Word is the edited constant of the program's own include file.
  EXPECT_EQ(results.program_says, "[A says hello]HELLO\n");
  EXPECT_EQ(results, WholeBuildResults());
}

// An include file named with a folder before it ({$I inc/word.inc}) lies in
// a folder of no request: every place where fpc could find it is stamped, so
// the group is up to date while nothing changed, and an edit of the same
// size in the same second is seen.
TEST_F(Qxkpd10ReuseTest, AnIncludeFileInASubfolderIsFollowed) {
  const std::string include = dir_.Sub("src/A/inc/word.inc");
  WriteFile(include, "const Word = 'hello';\n");
  WriteFile(dir_.Sub("src/A/KpA.pas"),
            "unit KpA;\ninterface\n{$I inc/word.inc}\nfunction Says: string;\nimplementation\n"
            "function Says: string;\nbegin\n  Says := 'A says ' + Word;\nend;\nend.\n");
  Build();
  // The unchanged build must be up to date first: treating every include file with a folder in its
  // name as changed would also pass the check after the edit, but would never reuse anything.
  EXPECT_EQ(Build().up_to_date, (std::vector<bool>{true, true, true}));
  RewriteKeepingTime(include, "const Word = 'HELLO';\n");
  const ReuseBuild build = Build();
  EXPECT_EQ(build.up_to_date, (std::vector<bool>{false, false, false}));
  const ReuseResults results = Results(build);
  EXPECT_EQ(results.program_says, "[A says HELLO]\n");
  EXPECT_EQ(results, WholeBuildResults());
}

// fpc gets a fixed environment: what the caller's holds does not reach the
// programs ({$I %NAME%} reads the environment), so two callers get the same
// program.
TEST_F(Qxkpd10ReuseTest, TheCallersEnvironmentDoesNotReachTheProgram) {
  WriteFile(dir_.Sub("src/P/Prog.pas"),
            "program Prog;\nbegin\n  WriteLn('[', {$I %HOME%}, '|', {$I %QXKPD_PROBE%}, '|', "
            "{$I %LANG%}, ']');\nend.\n");
  std::string first_program;
  for (const char* value : {"/home/first", "/home/second"}) {
    SCOPED_TRACE(value);
    ScopedEnv home("HOME", value);
    ScopedEnv probe("QXKPD_PROBE", value);
    ScopedEnv lang("LANG", "de_DE.UTF-8");
    const ReuseBuild build = Build();
    EXPECT_TRUE(build.faults.empty());
    // HOME and QXKPD_PROBE come out empty, although the caller has set both. LANG is C and not the
    // caller's de_DE.UTF-8, so fpc's messages do not change with the language of the user either.
    EXPECT_EQ(Results(build).program_says, "[||C]\n");
    const std::string program = test_support::ReadFile(dir_.Sub("bin/Prog.EXE"));
    // The first round only stores its program and compares it with itself; the second round, with
    // other values in the environment, is compared with that.
    if (first_program.empty()) first_program = program;
    EXPECT_EQ(program, first_program);
  }
}

// These tests run on a machine without Free Pascal. Either QXKPD_FPC names a file that the test
// wrote, or the request is refused with a message of its own. P.pas is there so that the source is
// found.
class Qxkpd10WithoutFpcTest : public Qxkpd10Test {
 protected:
  void SetUp() override {
    Qxkpd10Test::SetUp();
    WriteFile(dir_.Sub("P.pas"), "program P;\nbegin\nend.\n");
    test_support::MakeDirs(dir_.Sub("out"));
  }
};

TEST_F(Qxkpd10WithoutFpcTest, MissingFpcGivesOneFatalMessage) {
  ScopedEnv fpc("QXKPD_FPC", dir_.Sub("no/such/fpc"));
  EXPECT_NE(Compile(dir_.Sub("P"), dir_.Sub("out/"), "", ""), 0);
  const test_support::Message fatal = OnlyFatal();
  EXPECT_EQ(fatal.text,
            "Free Pascal compiler not found: " + dir_.Sub("no/such/fpc") + " (QXKPD_FPC)");
  EXPECT_EQ(fatal.file, "");  // not about the source: every request meets it alike
}

// An output folder that is itself a link is refused before anything there is
// removed or written: what it points at comes out as it was.
TEST_F(Qxkpd10WithoutFpcTest, AnOutputFolderThatIsALinkIsRefused) {
  WriteFile(dir_.Sub("outside/P.ppu"), "outside unit");
  WriteFile(dir_.Sub("outside/.QXKPD10.state"), "outside state");
  test_support::MakeDirs(dir_.Sub("outside/.QXKPD10.parked"));
  WriteFile(dir_.Sub("outside/.QXKPD10.parked/P.o"), "outside object");
  ASSERT_EQ(symlink(dir_.Sub("outside").c_str(), dir_.Sub("linked").c_str()), 0);
  // The folder holds files with the library's own names, a unit, a state and a parked object,
  // which it would feel free to replace or delete in a real output folder.
  const auto before = test_support::TreeSnapshot(dir_.Sub("outside"));
  // The request spells the folder with a slash at its end. For such a path the system follows the
  // link, even in lstat, so the check has to look at the name without the slash.
  EXPECT_NE(Compile(dir_.Sub("P"), dir_.Sub("linked/"), "", ""), 0);
  EXPECT_EQ(OnlyFatal().text, "output directory is a symbolic link: " + dir_.Sub("linked/"));
  EXPECT_EQ(test_support::TreeSnapshot(dir_.Sub("outside")), before);
}

TEST_F(Qxkpd10WithoutFpcTest, AnFpcThatCannotStartGivesOneFatalMessage) {
  // The file may be executed but is neither a binary nor a script with an interpreter line, so the
  // system refuses to start it.
  WriteFileWithMode(dir_.Sub("fpc"), "not a program\n", 0755);
  ScopedEnv fpc("QXKPD_FPC", dir_.Sub("fpc"));
  EXPECT_NE(Compile(dir_.Sub("P"), dir_.Sub("out/"), "", ""), 0);
  // Searching backwards from position 0 can match only at the beginning, so this tests how the
  // text starts. What follows the colon is left open.
  EXPECT_EQ(OnlyFatal().text.rfind("cannot start " + dir_.Sub("fpc") + ": ", 0), 0u);
}

TEST_F(Qxkpd10WithoutFpcTest, AFailureWithoutAnErrorCarriesTheExitStatus) {
  WriteFileWithMode(dir_.Sub("fpc"), "#!/bin/sh\nexit 3\n", 0755);
  ScopedEnv fpc("QXKPD_FPC", dir_.Sub("fpc"));
  EXPECT_NE(Compile(dir_.Sub("P"), dir_.Sub("out/"), "", ""), 0);
  // The script printed nothing, so there is no message of fpc to pass on. The library has to make
  // one itself, or the build would see a failure with no reason.
  EXPECT_EQ(OnlyFatal().text, dir_.Sub("fpc") + " failed with exit status 3");
  EXPECT_FALSE(HasWorkDirectory(dir_.Sub("out")));
  ReportFault(fault_area::kLibraries, "an fpc that fails without a word",
              "QXKPD10's INVOKEKPC runs a stand-in fpc that exits with 3",
              "messages: \"" + RecordedMessages().back().text + "\" (kind " +
                  std::to_string(RecordedMessages().back().kind) + "), " +
                  Held(!HasWorkDirectory(dir_.Sub("out")), "no work folder left"));
}

TEST_F(Qxkpd10WithoutFpcTest, AnFpcEndedBySignalGivesOneFatalMessage) {
  WriteFileWithMode(dir_.Sub("fpc"), "#!/bin/sh\nkill -KILL $$\n", 0755);
  ScopedEnv fpc("QXKPD_FPC", dir_.Sub("fpc"));
  EXPECT_NE(Compile(dir_.Sub("P"), dir_.Sub("out/"), "", ""), 0);
  // A child ended by a signal has no exit status; the message names the signal, 9 for SIGKILL.
  EXPECT_EQ(OnlyFatal().text, dir_.Sub("fpc") + " was ended by signal 9");
  ReportFault(fault_area::kLibraries, "an fpc that is killed",
              "QXKPD10's INVOKEKPC runs a stand-in fpc that sends itself SIGKILL",
              "messages: \"" + RecordedMessages().back().text + "\" (kind " +
                  std::to_string(RecordedMessages().back().kind) + ")");
}

// A host that ignores SIGCHLD loses the exit status; that must not pass for success.
TEST_F(Qxkpd10WithoutFpcTest, AnUnknownExitStatusIsNoSuccess) {
  WriteFileWithMode(dir_.Sub("fpc"), "#!/bin/sh\nexit 0\n", 0755);
  ScopedEnv fpc("QXKPD_FPC", dir_.Sub("fpc"));
  struct sigaction ignore = {}, old = {};
  ignore.sa_handler = SIG_IGN;
  // While SIGCHLD is ignored, the kernel discards a child as soon as it ends and waitpid has no
  // status to return. The script does exit with 0, but the library cannot learn it.
  sigaction(SIGCHLD, &ignore, &old);
  int32_t result = Compile(dir_.Sub("P"), dir_.Sub("out/"), "", "");
  // Put back right after the call, before any check, because the setting holds for the whole
  // process and would hide the end of children from the tests that follow.
  sigaction(SIGCHLD, &old, nullptr);
  EXPECT_NE(result, 0);
  EXPECT_EQ(OnlyFatal().text.rfind("cannot learn how " + dir_.Sub("fpc") + " ended: ", 0), 0u);
  EXPECT_FALSE(FileExists(dir_.Sub("out/P.EXE")));
  ReportFault(fault_area::kLibraries, "an fpc whose exit status is lost",
              "the host ignores SIGCHLD while a stand-in fpc exits with 0",
              "INVOKEKPC returned " + std::to_string(result) + ", messages: \"" +
                  RecordedMessages().back().text + "\", " +
                  Held(!FileExists(dir_.Sub("out/P.EXE")), "no program passed off as built"));
}

// Runs inside the message callback, so BREAKCOMPILER is called while INVOKEKPC is still at work
// further up. The word comes from the scripts, which print it as soon as they run; there is then
// certainly a child to stop.
void BreakWhenStarted(const test_support::Message& m) {
  if (m.text == "started") reinterpret_cast<KpBreakEntry>(Qxkpd10().Entry("BREAKCOMPILER"))();
}

TEST_F(Qxkpd10WithoutFpcTest, BreakCompilerStopsTheRunningChild) {
  // exec makes the sleep take the place of the shell, so the process the library started is the
  // one that waits. It would wait ten minutes: a break that did nothing shows as a test that
  // hangs.
  WriteFileWithMode(dir_.Sub("fpc"), "#!/bin/sh\necho started\nexec sleep 600\n", 0755);
  ScopedEnv fpc("QXKPD_FPC", dir_.Sub("fpc"));
  test_support::SetMessageHook(BreakWhenStarted);
  EXPECT_NE(Compile(dir_.Sub("P"), dir_.Sub("out/"), "", ""), 0);
  // The line of the script and the fatal message about the stop, and no second message about the
  // signal that ended the child.
  ASSERT_EQ(RecordedMessages().size(), 2u);
  EXPECT_EQ(RecordedMessages()[1].kind, 5);
  EXPECT_EQ(RecordedMessages()[1].text, "the compile was stopped");

  // The next compile is not stopped by the old request.
  const std::string stopped = RecordedMessages()[1].text;
  test_support::SetMessageHook(nullptr);
  RecordedMessages().clear();
  WriteFileWithMode(dir_.Sub("fpc"), "#!/bin/sh\necho fine\n", 0755);
  // The result is not looked at, since this script writes no program. What counts is that its line
  // arrives, which it could not if the stop were still in force.
  Compile(dir_.Sub("P"), dir_.Sub("out/"), "", "");
  ASSERT_FALSE(RecordedMessages().empty());
  EXPECT_EQ(RecordedMessages()[0].text, "fine");
  ReportFault(fault_area::kInterruptedRuns, "BREAKCOMPILER during a compile",
              "BREAKCOMPILER called from the message callback once a stand-in fpc (sleep 600) has "
              "said \"started\"; then a second compile",
              "the compile ended with \"" + stopped + "\"; the next one said \"" +
                  RecordedMessages()[0].text + "\"");
}

// The line of /proc/PID/status that starts with `key`.
std::string StatusLine(pid_t pid, const std::string& key) {
  // Reads the status of any process by its number. When the process is gone the file cannot be
  // opened, the loop does not run and the result is empty.
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(key, 0) == 0) return line;
  }
  return "";
}

// Whether the process still runs: a zombie has ended.
bool Runs(pid_t pid) {
  // A process that has ended stays in /proc as a zombie until its parent asks for its status. The
  // child of a killed fpc may stay so for a moment, and it must not be taken for one that runs.
  const std::string state = StatusLine(pid, "State:");
  return !state.empty() && state.find("zombie") == std::string::npos;
}

// A stand-in fpc that starts a child of its own, writes both process ids
// into "<script>.pids", says "started" and waits.
constexpr const char kFpcWithAChild[] =
    "#!/bin/sh\nsleep 600 &\necho $$ $! > \"$0.pids\"\necho started\nwait\n";

std::vector<pid_t> ReadPids(const std::string& path) {
  std::istringstream in(test_support::ReadFile(path));
  std::vector<pid_t> pids;
  // Reads numbers until the text ends. A file that is still empty gives an empty list, so a caller
  // has to check for two entries.
  for (pid_t pid; in >> pid;) pids.push_back(pid);
  return pids;
}

TEST_F(Qxkpd10WithoutFpcTest, FpcStartsWithNoSignalBlockedWhateverTheHostBlocks) {
  // The blocked signals of a process pass to its children and survive exec. The script becomes
  // grep and prints the mask it was started with, which arrives as a message.
  WriteFileWithMode(dir_.Sub("fpc"), "#!/bin/sh\nexec grep SigBlk /proc/self/status\n", 0755);
  ScopedEnv fpc("QXKPD_FPC", dir_.Sub("fpc"));
  sigset_t interrupts, previous;
  sigemptyset(&interrupts);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&interrupts, signal_number);
  pthread_sigmask(SIG_BLOCK, &interrupts, &previous);
  Compile(dir_.Sub("P"), dir_.Sub("out/"), "", "");
  // Restores the mask before the checks, as an ASSERT that fails would leave the test with the
  // interrupts still blocked.
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  ASSERT_FALSE(RecordedMessages().empty());
  // The mask is printed as 16 hexadecimal digits, one bit for each signal; all zeros means that
  // none is blocked.
  EXPECT_EQ(RecordedMessages()[0].text, "SigBlk:\t0000000000000000");
}

TEST_F(Qxkpd10WithoutFpcTest, BreakCompilerEndsWhatFpcStartedBeforeTheCallReturns) {
  WriteFileWithMode(dir_.Sub("fpc"), kFpcWithAChild, 0755);
  ScopedEnv fpc("QXKPD_FPC", dir_.Sub("fpc"));
  test_support::SetMessageHook(BreakWhenStarted);
  EXPECT_NE(Compile(dir_.Sub("P"), dir_.Sub("out/"), "", ""), 0);
  const std::vector<pid_t> pids = ReadPids(dir_.Sub("fpc.pids"));
  ASSERT_EQ(pids.size(), 2u);
  // Checked at once and without waiting, because both processes must have ended by the time the
  // call returns. The first number is the script, the second the sleep it put in the background,
  // which a signal to the script alone would leave running.
  EXPECT_FALSE(Runs(pids[0]));
  EXPECT_FALSE(Runs(pids[1]));
  EXPECT_EQ(RecordedMessages().back().text, "the compile was stopped");
  EXPECT_FALSE(HasWorkDirectory(dir_.Sub("out")));
  ReportFault(fault_area::kInterruptedRuns, "BREAKCOMPILER while fpc has a child of its own",
              "a stand-in fpc starts sleep 600 in the background and waits; BREAKCOMPILER once it "
              "said \"started\"",
              Held(!Runs(pids[0]) && !Runs(pids[1]), "neither fpc nor its child runs") +
                  " when the call returned, " +
                  Held(!HasWorkDirectory(dir_.Sub("out")), "no work folder left"));
}

// Polls for up to 20 seconds.
template <typename Condition>
bool Eventually(Condition condition) {
  // The steady clock is not moved when the time of the machine is set. The condition is tried
  // before the time is looked at, so it is tested at least once.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // With no descriptors to watch, poll is simply a pause of 5 milliseconds.
    poll(nullptr, 0, 5);
  }
  return true;
}

TEST_F(Qxkpd10WithoutFpcTest, FpcAndWhatItStartedEndWithAHostKilledMidCompile) {
  WriteFileWithMode(dir_.Sub("fpc"), kFpcWithAChild, 0755);
  ScopedEnv fpc("QXKPD_FPC", dir_.Sub("fpc"));
  // The compile runs in a forked copy of the test, so that SIGKILL can hit a host without ending
  // the test program.
  const pid_t host = fork();
  ASSERT_GE(host, 0);
  if (host == 0) {
    Compile(dir_.Sub("P"), dir_.Sub("out/"), "", "");
    // _exit leaves without running destructors or the rest of the tests; a normal return would
    // delete the temporary folder that the parent still uses.
    _exit(0);
  }
  std::vector<pid_t> pids;
  const bool started = Eventually([&] {
    if (FileExists(dir_.Sub("fpc.pids"))) pids = ReadPids(dir_.Sub("fpc.pids"));
    return pids.size() == 2;
  });
  // Sent whether or not the script has started. The check of started comes after the host has been
  // killed and waited for, so a failure leaves no host behind.
  kill(host, SIGKILL);
  int status = 0;
  waitpid(host, &status, 0);
  ASSERT_TRUE(started);
  // Unlike after BREAKCOMPILER there is no call that could wait for the end: SIGKILL gives the
  // host no chance to clean up, and the two processes may take a moment to go.
  const bool ended = Eventually([&] { return !Runs(pids[0]) && !Runs(pids[1]); });
  EXPECT_TRUE(ended);
  ReportFault(fault_area::kInterruptedRuns, "the host killed (SIGKILL) in the middle of a compile",
              "a forked host compiles with a stand-in fpc that has a child; SIGKILL to the host "
              "once both process ids are written",
              Held(ended, "fpc and its child ended within 20 s"));
}

TEST_F(Qxkpd10WithoutFpcTest, BadRequestsGiveOneFatalMessage) {
  struct Case {
    std::string source, out, options, text;
  };
  const Case cases[] = {
      {dir_.Sub("P"), dir_.Sub("out/"), " -M-OS2-T12", "unknown option -T12"},
      {dir_.Sub("Missing"), dir_.Sub("out/"), kLibraryOptions,
       "no source " + dir_.Sub("Missing") + ".pas or " + dir_.Sub("Missing") + ".pp"},
      {"", dir_.Sub("out/"), kLibraryOptions, "no source file given"},
      {dir_.Sub("P"), dir_.Sub("nowhere/"), kLibraryOptions,
       "output directory not found: " + dir_.Sub("nowhere/")},
      {dir_.Sub("P"), "", kLibraryOptions, "no output directory given"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    RecordedMessages().clear();
    // QXKPD_FPC is not set here, and the expected texts are about the request and not about a
    // missing compiler. They must come out the same on a machine with fpc and on one without.
    EXPECT_NE(Compile(c.source, c.out, "", "", c.options), 0);
    EXPECT_EQ(OnlyFatal().text, c.text);
  }
}

// A Free Pascal installation whose driver notes every run in "runs",
// answers fpc's questions and writes the arguments of a compile to "args",
// one a line. Then it runs the script "after-PB.sh" or "compile.sh" of the
// test folder, when there is one.
class Qxkpd10FakeInstallationTest : public Qxkpd10WithoutFpcTest {
 protected:
  void SetUp() override {
    Qxkpd10WithoutFpcTest::SetUp();
    // The layout in which the base units are looked up: the compiler that the driver names for
    // -PB, and beside it units, the target and rtl with system.ppu. The contents do not matter, as
    // the fake driver never reads them.
    WriteFile(dir_.Sub("fpc/lib/fpc/3.2.2/ppcx64"), "");
    WriteFile(dir_.Sub("fpc/lib/fpc/3.2.2/units/x86_64-linux/rtl/system.ppu"), "PPU");
    // The first argument decides what the script does. It answers -iVTPTO with version, processor
    // and system, and -PB with the path of the compiler; any other call counts as a compile and
    // has its arguments written down.
    WriteFileWithMode(dir_.Sub("fpc/bin/fpc"),
                      "#!/bin/sh\necho \"$1\" >> '" + dir_.Sub("runs") +
                          "'\ncase \"$1\" in\n"
                          "  -iVTPTO) echo '3.2.2 x86_64 linux' ;;\n"
                          "  -PB) echo '" +
                          dir_.Sub("fpc/lib/fpc/3.2.2/ppcx64") + "'\n" + RunIfThere("after-PB.sh") +
                          " ;;\n"
                          "  *) printf '%s\\n' \"$@\" > '" +
                          dir_.Sub("args") + "'\n" + RunIfThere("compile.sh") + " ;;\nesac\n",
                      0755);
  }
  std::string RunIfThere(const std::string& script) const {
    // The dot runs the file within the driver's own shell. An "exit 3" in it therefore ends the
    // driver with that status, and $0, $# and the arguments are those of the driver.
    return "    if [ -f '" + dir_.Sub(script) + "' ]; then . '" + dir_.Sub(script) + "'; fi\n";
  }
  std::vector<std::string> Args() {
    // No file means that fpc was not asked to compile. The questions it was asked are in "runs"
    // and leave no trace here.
    if (!FileExists(dir_.Sub("args"))) return {};
    return kpplugin::SplitList(test_support::ReadFile(dir_.Sub("args")), '\n');
  }
};

TEST_F(Qxkpd10FakeInstallationTest, FpcRunsWithoutTheMachinesConfigurationOnTheBaseUnits) {
  ScopedEnv fpc("QXKPD_FPC", dir_.Sub("fpc/bin/fpc"));
  WriteFile(dir_.Sub("P.fpcopt"), "-dFROM_OPTIONS\n-O1\n");
  test_support::MakeDirs(dir_.Sub("lib"));
  Compile(dir_.Sub("P"), dir_.Sub("out/"), dir_.Sub("lib/"), "", " -M-OS2-O3-T2");

  // The path is resolved because the library names the units by their real place, which differs
  // from the spelling of the test when the temporary folder lies behind a link.
  const std::string rtl = *kpplugin::RealPath(dir_.Sub("fpc/lib/fpc/3.2.2/units/x86_64-linux/rtl"));
  const std::string out = dir_.Sub("out/");
  const std::vector<std::string> args = Args();
  ASSERT_FALSE(args.empty());
  // The work directory has a name of its own each time.
  std::string work;
  for (const std::string& arg : args) {
    if (arg.rfind("-FE", 0) == 0) work = arg.substr(3);
  }
  ASSERT_EQ(work.rfind(out + ".qxkpd-", 0), 0u) << work;
  std::vector<std::string> fixed;
  for (std::string arg : args) {
    if (std::size_t at = arg.find(work); at != std::string::npos) {
      // The name of the work directory changes with each run, so it is replaced by a fixed word
      // before the arguments are compared as a whole.
      arg.replace(at, work.size(), "<work>");
    }
    fixed.push_back(arg);
  }
  // The order is part of the check. -n keeps fpc from reading its configuration file, and the -O1
  // of the options file comes behind the -O3 of the request and so overrides it. The base units,
  // the output folder and the library folder follow in this order as unit folders.
  EXPECT_EQ(fixed, (std::vector<std::string>{"-n", "-l", "-Sgic", "-Xs", "-vewnhib", "-Cg", "-O3",
                                             "-dKP_OS2", "-dFROM_OPTIONS", "-O1", "-Fu" + rtl,
                                             "-FU" + out, "-FE<work>", "-o<work>/P", "-Fu" + out,
                                             "-Fu" + dir_.Sub("lib/"), dir_.Sub("P.pas")}));
}

TEST_F(Qxkpd10FakeInstallationTest, AWorkDirectoryOfAKilledCompileGoesAtTheNextOne) {
  // A child that ends at once gives a process number that is no longer in use. It must be waited
  // for: as a zombie it would still exist.
  const pid_t ended = fork();
  if (ended == 0) _exit(0);
  int status = 0;
  waitpid(ended, &status, 0);
  const std::string stale = dir_.Sub("out/.qxkpd-" + std::to_string(ended) + "-a1B2c3");
  // The parent of the test is a process that surely runs and is not the one compiling, so its
  // folder has to be taken for one in use.
  const std::string running = dir_.Sub("out/.qxkpd-" + std::to_string(getppid()) + "-a1B2c3");
  WriteFile(stale + "/P.o", "partial");
  WriteFile(running + "/P.o", "in use");
  ScopedEnv fpc("QXKPD_FPC", dir_.Sub("fpc/bin/fpc"));
  Compile(dir_.Sub("P"), dir_.Sub("out/"), "", "");
  EXPECT_FALSE(FileExists(stale));
  EXPECT_EQ(test_support::ReadFile(running + "/P.o"), "in use");
  ReportFault(
      fault_area::kInterruptedRuns, "a work folder that a killed compile left behind",
      "out/ holds .qxkpd-PID-* of an ended process and of a running one; then a compile",
      Held(!FileExists(stale), "the ended one's removed") + ", " +
          Held(test_support::ReadFile(running + "/P.o") == "in use", "the running one's kept"));
}

TEST_F(Qxkpd10FakeInstallationTest, LongFoldersReachFpcThroughShortNamesAndComeBackWhole) {
  ScopedEnv fpc("QXKPD_FPC", dir_.Sub("fpc/bin/fpc"));
  test_support::MakeDirs(dir_.Sub("tmp"));
  ScopedEnv tmpdir("TMPDIR", dir_.Sub("tmp"));
  const std::string deep = DeepFolder(dir_);
  WriteFile(deep + "/P.pas", "program P;\nbegin\nend.\n");
  test_support::MakeDirs(deep + "/out");
  test_support::MakeDirs(deep + "/lib");
  // fpc notes its links, names the source in its lines and writes the program.
  WriteFile(dir_.Sub("compile.sh"),
            "for l in '" + dir_.Sub("tmp") +
                "'/.qxkpd-links-*/*; do\n"
                "  printf '%s\\n%s\\n' \"$l\" \"$(readlink \"$l\")\"\n"
                "done > '" +
                dir_.Sub("links") +
                "'\n"
                "eval \"src=\\${$#}\"\n"
                "echo \"Compiling $src\"\n"
                "echo \"$src(2,1) Warning: a warning about $src\"\n"
                "for a; do case $a in -o*) : > \"${a#-o}\" ;; esac; done\n");

  EXPECT_EQ(CompileLong(deep + "/P", deep + "/out/", deep + "/lib/", "", " -M-OS2-O3-T2"), 0);

  const std::vector<std::string> links =
      kpplugin::SplitList(test_support::ReadFile(dir_.Sub("links")), '\n');
  // Two lines for each of four links: an even index holds the link and the next one the folder it
  // leads to.
  ASSERT_EQ(links.size(), 8u);  // out, the work directory, lib, the folder of the source
  std::vector<std::string> args;
  for (std::string arg : Args()) {
    EXPECT_EQ(arg.find(std::string(200, 'L')), std::string::npos) << arg;
    for (std::size_t i = 0; i < links.size(); i += 2) {
      ASSERT_EQ(links[i].rfind(dir_.Sub("tmp/.qxkpd-links-"), 0), 0u) << links[i];
      const std::size_t at = arg.find(links[i]);
      const std::size_t end = at + links[i].size();
      // The link must end where a path component ends. Otherwise a link whose name begins another
      // one's, as "1" begins "10", would be replaced inside the longer name. The value of end is
      // of use only when the link was found, which is tested first.
      if (at != std::string::npos && (end == arg.size() || arg[end] == '/')) {
        arg.replace(at, links[i].size(), links[i + 1]);
      }
    }
    args.push_back(arg);
  }
  std::string work;
  for (const std::string& arg : args) {
    // Read from the arguments with the links already put back, so the work directory has its real
    // long name here.
    if (arg.rfind("-FE", 0) == 0) work = arg.substr(3);
  }
  ASSERT_EQ(work.rfind(deep + "/out/.qxkpd-", 0), 0u) << work;
  const std::string rtl = *kpplugin::RealPath(dir_.Sub("fpc/lib/fpc/3.2.2/units/x86_64-linux/rtl"));
  EXPECT_EQ(args, (std::vector<std::string>{
                      "-n", "-l", "-Sgic", "-Xs", "-vewnhib", "-Cg", "-O3", "-dKP_OS2", "-Fu" + rtl,
                      "-FU" + deep + "/out/", "-FE" + work, "-o" + work + "/P",
                      "-Fu" + deep + "/out/", "-Fu" + deep + "/lib/", deep + "/P.pas"}));

  const std::vector<test_support::Message> progress = MessagesOfKind(1);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress[0].text, "Compiling " + deep + "/P.pas");
  EXPECT_EQ(progress[0].file, deep + "/P.pas");
  const std::vector<test_support::Message> warnings = MessagesOfKind(3);
  ASSERT_EQ(warnings.size(), 1u);
  // The path is put back inside the wording of the warning as well, not only at the beginning of
  // the line where fpc names the place.
  EXPECT_EQ(warnings[0].text, "a warning about " + deep + "/P.pas");
  EXPECT_EQ(warnings[0].file, deep + "/P.pas");
  EXPECT_EQ(warnings[0].line, 2);
  ASSERT_FALSE(RecordedMessages().empty());
  EXPECT_EQ(RecordedMessages().back().text, "Output: " + deep + "/out/P.EXE");
  // The script made an empty file at the path given with -o, which led through a link. It has
  // arrived in the real output folder under the name of the heading.
  EXPECT_TRUE(FileExists(deep + "/out/P.EXE"));
  EXPECT_TRUE(test_support::ListDir(dir_.Sub("tmp")).empty());
}

// The links of a compile go however it ends. The last case spoils the fake
// fpc for every later compile.
TEST_F(Qxkpd10FakeInstallationTest, TheShortNamesGoWithEveryEndOfACompile) {
  ScopedEnv fpc("QXKPD_FPC", dir_.Sub("fpc/bin/fpc"));
  test_support::MakeDirs(dir_.Sub("tmp"));
  ScopedEnv tmpdir("TMPDIR", dir_.Sub("tmp"));
  const std::string deep = DeepFolder(dir_);
  WriteFile(deep + "/P.pas", "program P;\nbegin\nend.\n");
  test_support::MakeDirs(deep + "/out");
  // Each case is a pair of shell fragments for the driver, with a hook where the compile is to be
  // stopped. An empty fragment does nothing, and the driver then goes on as usual.
  const struct {
    const char* label;
    const char* compile;   // what fpc does when it compiles
    const char* after_pb;  // what it does after its answer to -PB
    void (*hook)(const test_support::Message&);
    std::string fatal;  // how the message of the end begins
  } cases[] = {
      {"fpc fails", "exit 3\n", "", nullptr,
       dir_.Sub("fpc/bin/fpc") + " failed with exit status 3"},
      {"the compile is stopped", "echo started\nexec sleep 600\n", "", BreakWhenStarted,
       "the compile was stopped"},
      {"fpc cannot start", "",
       "printf 'not a program\\n' > \"$0.new\"\nchmod 755 \"$0.new\"\nmv \"$0.new\" \"$0\"\n",
       nullptr, "cannot start " + dir_.Sub("fpc/bin/fpc") + ": "},
  };
  // The last case spoils the driver after its answer to -PB and before the compile. It moves a new
  // file into place instead of writing over the old one, since the shell is still reading the
  // script it runs.
  time_t seconds = 1000000000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    WriteFile(dir_.Sub("compile.sh"), c.compile);
    WriteFile(dir_.Sub("after-PB.sh"), c.after_pb);
    // Each compile asks fpc anew: the answer is kept for each modification time.
    const struct timespec times[2] = {{seconds, 0}, {++seconds, 0}};
    // The second time is the modification time and is one second later in each round: 1000000001,
    // then 1000000002 and so on. With an unchanged time the library could use its kept answer and
    // would not run the fragment for -PB.
    ASSERT_EQ(utimensat(AT_FDCWD, dir_.Sub("fpc/bin/fpc").c_str(), times, 0), 0);
    test_support::SetMessageHook(c.hook);
    RecordedMessages().clear();

    EXPECT_NE(CompileLong(deep + "/P", deep + "/out/", "", ""), 0);
    test_support::SetMessageHook(nullptr);
    // Looks at the last message and not at the only one, since the stopped compile has said
    // "started" before.
    ASSERT_FALSE(RecordedMessages().empty());
    EXPECT_EQ(RecordedMessages().back().kind, 5);
    EXPECT_EQ(RecordedMessages().back().text.rfind(c.fatal, 0), 0u)
        << RecordedMessages().back().text;
    EXPECT_TRUE(test_support::ListDir(dir_.Sub("tmp")).empty());
    EXPECT_FALSE(HasWorkDirectory(deep + "/out"));
  }
}

TEST_F(Qxkpd10FakeInstallationTest, ARefusedOptionEndsTheRequestBeforeFpcRuns) {
  struct Case {
    const char* file;
    const char* text;
    int line;
    int column;
    std::string message;
  };
  const Case cases[] = {
      {"P.fpcopt", "# the group's switches\n-S2h\n\n  -FU/x\n", 4, 3,
       "P.fpcopt:4: option -FU/x is not allowed here (it would move the outputs)"},
      {"p.FPCOPT", "@/etc/fpc.cfg\n", 1, 1,
       "p.FPCOPT:1: @/etc/fpc.cfg is not an fpc option (options begin with \"-\")"},
  };
  ScopedEnv fpc("QXKPD_FPC", dir_.Sub("fpc/bin/fpc"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    WriteFile(dir_.Sub(c.file), c.text);
    RecordedMessages().clear();
    EXPECT_NE(Compile(dir_.Sub("P"), dir_.Sub("out/"), "", ""), 0);
    test_support::Message fatal = OnlyFatal();
    EXPECT_EQ(fatal.text, c.message);
    EXPECT_EQ(fatal.file, dir_.Sub(c.file));
    EXPECT_EQ(fatal.line, c.line);
    EXPECT_EQ(fatal.column, c.column);
    // The driver notes each call in this file, the questions included. Its absence shows that the
    // options file is read before fpc is asked anything.
    EXPECT_FALSE(FileExists(dir_.Sub("runs")));
    EXPECT_FALSE(HasWorkDirectory(dir_.Sub("out")));
    // Both names would be options files of P.pas, so the file of one case must go before the next
    // one.
    std::remove(dir_.Sub(c.file).c_str());
  }
}

TEST_F(Qxkpd10FakeInstallationTest, MissingBaseUnitsGiveOneFatalMessage) {
  std::remove(dir_.Sub("fpc/lib/fpc/3.2.2/units/x86_64-linux/rtl/system.ppu").c_str());
  ScopedEnv fpc("QXKPD_FPC", dir_.Sub("fpc/bin/fpc"));
  EXPECT_NE(Compile(dir_.Sub("P"), dir_.Sub("out/"), "", ""), 0);
  // The message names the target that the driver reported and the real path of the compiler,
  // beside which the units were looked for.
  EXPECT_EQ(OnlyFatal().text,
            "the base runtime units of Free Pascal (system.ppu for x86_64-linux) are not beside " +
                *kpplugin::RealPath(dir_.Sub("fpc/lib/fpc/3.2.2/ppcx64")));
  // The driver was asked where its compiler is, but no compile was started.
  EXPECT_TRUE(Args().empty());
}

TEST_F(Qxkpd10WithoutFpcTest, ANullBlockIsRefused) {
  auto invoke = reinterpret_cast<KpInvokeEntry>(Qxkpd10().Entry("INVOKEKPC"));
  // The callback is part of the block, so without a block there is no way to send a message. The
  // return value is all the host gets.
  EXPECT_EQ(invoke(nullptr, nullptr), -1);
}

}  // namespace
