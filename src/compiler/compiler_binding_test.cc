#include "compiler/compiler_binding.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/dl_module_loader.h"
#include "platform/posix_file_system.h"
#include "support/fault_report.h"
#include "support/files.h"
#include "support/memory_console.h"
#include "support/plugin_record.h"
#include "support/plugin_script.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"

namespace compiler {
namespace {

using test_support::CallsOf;
using test_support::ReadPluginRecord;

// The real loader on stand-in libraries copied into a program directory.
class CompilerBindingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("KPTEST_RECORD", dir.Sub("record").c_str(), 1);
    setenv("KPTEST_SCRIPT", dir.Sub("script").c_str(), 1);
    // Cleared before each test, so that a value from the surrounding environment cannot make
    // LOADKPDLL throw where a test expects it to work.
    unsetenv("KPTEST_LOADKPDLL_THROW");
  }
  void TearDown() override {
    unsetenv("KPTEST_RECORD");
    unsetenv("KPTEST_SCRIPT");
    unsetenv("KPTEST_LOADKPDLL_THROW");
  }
  void Install(const char* library, const char* name) {
    test_support::CopyFileWithMode(library, dir.Sub(name));
  }
  std::unique_ptr<tcCompiler> Bind(int32_t kind) {
    // The directory ends in a slash, since the binding joins it and the file name without adding
    // one.
    return std::make_unique<tcCompiler>(kind, loader, dir.dir(), console);
  }
  // Replaces the script with this one rule and then calls the main entry, so successive calls on
  // one binding can each behave differently.
  bool InvokeWithRule(tcCompiler& binding, const std::string& rule, std::string* error) {
    test_support::WritePluginScript(dir.Sub("script"), {rule});
    KpCompileParams params{};
    KpCompileResult result{};
    snprintf(params.source, sizeof params.source, "/src/a");
    return binding.Invoke(&params, &result, nullptr, error);
  }

  test_support::TempDir dir;
  platform::PosixFileSystem fs;
  // Refers to fs, which therefore has to be declared before it.
  platform::DlModuleLoader loader{fs};
  test_support::MemoryConsole console;
};

TEST_F(CompilerBindingTest, LoadKpDllOnceWithTheProgramDirectoryAndNothingElse) {
  Install(test_support::kTestKpdPath, "QXKPD10.DLL");
  Install(test_support::kTestRcdPath, "qxrcd10.dll");  // found case-blind
  {
    // The inner scope ends both bindings before the record is read, so the two calls counted below
    // cover unloading too: FREEKPDLL is not among them.
    auto pascal = Bind(kPascalCompiler);
    auto resources = Bind(kResourceCompiler);
    EXPECT_TRUE(pascal->HasBreakProc());
    EXPECT_TRUE(pascal->HasLoadDllProc());
    EXPECT_TRUE(pascal->HasFreeDllProc());
  }
  const auto calls = ReadPluginRecord(dir.Sub("record"));
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].library, "test_kpd");
  EXPECT_EQ(calls[0].entry, "LOADKPDLL");
  EXPECT_EQ(calls[0].load_dir, dir.dir());
  EXPECT_EQ(calls[1].library, "test_rcd");
  EXPECT_EQ(calls[1].entry, "LOADKPDLL");
  EXPECT_EQ(console.Row(1), "");
}

TEST_F(CompilerBindingTest, WithoutFreeKpDllLoadKpDllIsNotCalled) {
  // This library lacks FREEKPDLL, which makes the binding drop LOADKPDLL as well, without calling
  // it and without a line on the console.
  Install(test_support::kTestKpdNoFreePath, "QXKPD10.DLL");
  auto pascal = Bind(kPascalCompiler);
  EXPECT_FALSE(pascal->HasLoadDllProc());
  EXPECT_FALSE(pascal->HasFreeDllProc());
  EXPECT_TRUE(ReadPluginRecord(dir.Sub("record")).empty());
  EXPECT_EQ(console.Row(1), "");
}

TEST_F(CompilerBindingTest, LoadKpDllThatThrowsEmptiesBothEntries) {
  Install(test_support::kTestKpdPath, "QXKPD10.DLL");
  // Must be set before Bind, because the constructor is what calls LOADKPDLL.
  setenv("KPTEST_LOADKPDLL_THROW", "1", 1);
  auto pascal = Bind(kPascalCompiler);
  EXPECT_FALSE(pascal->HasLoadDllProc());
  EXPECT_FALSE(pascal->HasFreeDllProc());
  test_support::ReportFault(
      test_support::fault_area::kLibraries, "a library whose LOADKPDLL throws",
      "the stand-in Pascal library bound with KPTEST_LOADKPDLL_THROW=1",
      test_support::Held(!pascal->HasLoadDllProc() && !pascal->HasFreeDllProc(),
                         "bound without its load and free entries") +
          ", row 1 \"" + console.Row(1) + "\"");
}

TEST_F(CompilerBindingTest, MissingOrUnloadableLibraryGivesOneLastLine) {
  Install(test_support::kNotLoadablePath, "QXRCD10.DLL");
  auto pascal = Bind(kPascalCompiler);
  auto resources = Bind(kResourceCompiler);
  // The two failures differ in their code: 2 for the file that is not there, 8 for the one that is
  // there but cannot be loaded.
  EXPECT_EQ(console.Row(1), "last:2," + dir.dir() + "QXKPD10.DLL");
  EXPECT_EQ(console.Row(2), "last:8," + dir.dir() + "QXRCD10.DLL");
  EXPECT_EQ(console.Row(3), "");
  std::string error;
  KpCompileParams params{};
  KpCompileResult result{};
  // The objects exist without entries, so Invoke answers false instead of calling through a null
  // pointer.
  EXPECT_FALSE(pascal->Invoke(&params, &result, nullptr, &error));
  EXPECT_FALSE(resources->Invoke(&params, &result, nullptr, &error));
}

TEST_F(CompilerBindingTest, MissingMainEntryThrowsWithTheEntryName) {
  Install(test_support::kTestKpdNoMainPath, "QXKPD10.DLL");
  try {
    Bind(kPascalCompiler);
    FAIL() << "no error";
  } catch (const platform::EDllFuncNotFound& error) {
    // The exception carries the bare entry name, without the library or its path.
    EXPECT_STREQ(error.what(), "INVOKEKPC");
  }
}

TEST_F(CompilerBindingTest, EntryThatThrowsOrCrashesComesBackAsAnError) {
  Install(test_support::kTestKpdPath, "QXKPD10.DLL");
  auto pascal = Bind(kPascalCompiler);
  std::string error;
  EXPECT_FALSE(InvokeWithRule(*pascal, "INVOKEKPC * throw", &error));
  EXPECT_FALSE(error.empty());
  // Copied because the next call writes its own text into the same variable.
  const std::string thrown = error;
  // A real fatal signal inside the library: the guard has to bring control back to this thread, or
  // the test program would end here.
  EXPECT_FALSE(InvokeWithRule(*pascal, "INVOKEKPC * segv", &error));
  const std::string crashed = error;
  // The same binding is used again, which shows that neither failure left it unusable.
  const bool next = InvokeWithRule(*pascal, "INVOKEKPC * return 3", &error);
  EXPECT_TRUE(next);
  test_support::ReportFault(
      test_support::fault_area::kLibraries, "a library whose main entry throws or crashes",
      "the stand-in Pascal library's INVOKEKPC throws, then stores through a null pointer, then "
      "returns 3",
      "errors \"" + thrown + "\" and \"" + crashed + "\", " +
          test_support::Held(next, "the third call came back") + ", " +
          test_support::Held(CallsOf(ReadPluginRecord(dir.Sub("record")), "BREAKCOMPILER").empty(),
                             "BREAKCOMPILER never called"));
  // The two failed calls are in the record as well, so they did reach the library.
  EXPECT_EQ(CallsOf(ReadPluginRecord(dir.Sub("record")), "INVOKEKPC").size(), 3u);
  EXPECT_TRUE(CallsOf(ReadPluginRecord(dir.Sub("record")), "BREAKCOMPILER").empty());
}

}  // namespace
}  // namespace compiler
