// QXRCD10.DLL loaded and called the way the build driver's CompileResources does it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>

#include "compiler/kp_plugin.h"
#include "plugin_paths.h"
#include "rcd/rc_format.h"
#include "support/files.h"
#include "support/plugin_library.h"
#include "support/temp_dir.h"

namespace {

using test_support::FileExists;
using test_support::Library;
using test_support::MessagesOfKind;
using test_support::RecordedMessages;
using test_support::TempDir;
using test_support::WriteFile;

// The library is loaded on first use and then shared by all tests of the process.
Library& Qxrcd10() {
  static Library library(QXRCD10_PATH);
  return library;
}

// Gives each test its own folder, with sources in RC and results in Out, and sends requests
// through the library's entry point with messages recorded.
class Qxrcd10Test : public ::testing::Test {
 protected:
  void SetUp() override {
    // The recorded messages outlive a single test, so leftovers would upset the counts checked
    // later.
    RecordedMessages().clear();
    test_support::MakeDirs(dir_.Sub("Out"));
    // The mixed case is deliberate: scripts below ask for "arrow.ptr" and "cursorids.INC", so they
    // compile only if names are matched without regard to case.
    WriteFile(dir_.Sub("RC/Arrow.PTR"), "arrow bits");
    WriteFile(dir_.Sub("RC/CursorIds.inc"), "#define IDP_ARROW 1\n");
  }

  int32_t Compile(const std::string& script, const std::string& options = "-OS2") {
    KpCompileParams params;
    KpCompileResult result;
    // Fields not set below reach the library as zero instead of stack garbage.
    std::memset(&params, 0, sizeof params);
    std::memset(&result, 0, sizeof result);
    params.callback = test_support::RecordMessage;
    test_support::SetSlot(params.out_dir, dir_.Sub("Out/"));
    test_support::SetSlot(params.options, options);
    test_support::SetSlot(params.source, script);
    // The entry is found by name and cast, so the compiler cannot check that its signature agrees
    // with KpInvokeEntry.
    auto invoke = reinterpret_cast<KpInvokeEntry>(Qxrcd10().Entry("INVOKERES"));
    return invoke(&params, &result);
  }

  TempDir dir_;
};

TEST_F(Qxrcd10Test, WritesOneCompiledFilePerScript) {
  WriteFile(dir_.Sub("RC/Curs_OS2.RC"),
            "#include \"cursorids.INC\"\nPOINTER IDP_ARROW \"arrow.ptr\"\n"
            "STRINGTABLE\nBEGIN\n  1, \"Arrow\"\nEND\n");
  EXPECT_EQ(Compile(dir_.Sub("RC/Curs_OS2.RC")), 0);
  ASSERT_TRUE(FileExists(dir_.Sub("Out/Curs_OS2.KRF")));
  std::optional<qxrcd::ResourceFile> file =
      qxrcd::ReadResourceFile(test_support::ReadFile(dir_.Sub("Out/Curs_OS2.KRF")));
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(file->target, qxrcd::kTargetOs2);
  // One resource comes from the POINTER statement and one from the single string in the table.
  ASSERT_EQ(file->resources.size(), 2u);
  EXPECT_EQ(file->resources[0].data, "arrow bits");
  EXPECT_EQ(file->resources[1].data, "Arrow");
  EXPECT_TRUE(MessagesOfKind(4).empty());
  EXPECT_TRUE(MessagesOfKind(5).empty());
  ASSERT_EQ(MessagesOfKind(1).size(), 1u);
  EXPECT_EQ(MessagesOfKind(1)[0].file, dir_.Sub("RC/Curs_OS2.RC"));
  // The progress message carries the script's newline count: the include, POINTER, STRINGTABLE,
  // BEGIN, the string and END make 6. Lines of the included file are not added.
  EXPECT_EQ(MessagesOfKind(1)[0].line, 6);
  for (const std::string& name : test_support::ListDir(dir_.Sub("Out"))) {
    EXPECT_EQ(name, "Curs_OS2.KRF");  // no temporary file left behind
  }
}

TEST_F(Qxrcd10Test, TheWin32TargetWritesKrw) {
  WriteFile(dir_.Sub("RC/Curs_W32.RC"), "POINTER 1 \"Arrow.ptr\"\n");
  // The request spells the name in lower case, yet the output is Curs_W32.KRW: the name comes from
  // the file on disk.
  EXPECT_EQ(Compile(dir_.Sub("RC/curs_w32.rc"), "-WIN32"), 0);
  ASSERT_TRUE(FileExists(dir_.Sub("Out/Curs_W32.KRW")));
  std::optional<qxrcd::ResourceFile> file =
      qxrcd::ReadResourceFile(test_support::ReadFile(dir_.Sub("Out/Curs_W32.KRW")));
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(file->target, qxrcd::kTargetWin32);
}

// Both faults are reported in one run, so compiling goes on after the first. They arrive as kind
// 4, not as the fatal kind 5.
TEST_F(Qxrcd10Test, AScriptWithErrorsWritesNothing) {
  WriteFile(dir_.Sub("RC/Bad.RC"),
            "POINTER 1 \"arrow.ptr\"\n\nCURSOR 2 \"arrow.ptr\"\nICON 3 \"gone.ico\"\n");
  WriteFile(dir_.Sub("Out/Bad.KRF"), "from an earlier run");
  EXPECT_NE(Compile(dir_.Sub("RC/Bad.RC")), 0);
  std::vector<test_support::Message> errors = MessagesOfKind(4);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].text, "unknown statement \"CURSOR\"");
  EXPECT_EQ(errors[0].file, dir_.Sub("RC/Bad.RC"));
  EXPECT_EQ(errors[0].line, 3);
  EXPECT_EQ(errors[0].column, 1);
  EXPECT_EQ(errors[1].text, "file not found: \"gone.ico\"");
  EXPECT_EQ(errors[1].line, 4);
  // Column 8 is the opening quote in ICON 3 "gone.ico", counting from 1.
  EXPECT_EQ(errors[1].column, 8);
  // The earlier output must survive a failed compile unchanged.
  EXPECT_EQ(test_support::ReadFile(dir_.Sub("Out/Bad.KRF")), "from an earlier run");
}

TEST_F(Qxrcd10Test, BadRequestsGiveOneFatalMessage) {
  WriteFile(dir_.Sub("RC/Good.RC"), "POINTER 1 \"arrow.ptr\"\n");
  struct Case {
    std::string script, options, text;
  };
  const Case cases[] = {
      {dir_.Sub("RC/Good.RC"), "-LINUX", "unknown option \"-LINUX\""},
      {dir_.Sub("RC/Missing.RC"), "-OS2",
       "resource script not found: " + dir_.Sub("RC/Missing.RC")},
      {"", "-OS2", "no resource script given"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // All cases run within one test, so SetUp does not clear the messages between them.
    RecordedMessages().clear();
    EXPECT_NE(Compile(c.script, c.options), 0);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].kind, 5);
    EXPECT_EQ(RecordedMessages()[0].text, c.text);
  }
  EXPECT_TRUE(test_support::ListDir(dir_.Sub("Out")).empty());
}

// An output folder that is a link to another folder is refused before
// anything is written there.
TEST_F(Qxrcd10Test, AnOutputFolderThatIsALinkIsRefused) {
  // The script itself is good, so only the link can cause the refusal.
  WriteFile(dir_.Sub("RC/Good.RC"), "POINTER 1 \"arrow.ptr\"\n");
  // This is the name the compile would write, so following the link would show up in the snapshot.
  WriteFile(dir_.Sub("outside/Good.KRF"), "outside");
  // SetUp has already made Out as a real folder, and symlink fails on a name that exists.
  test_support::RemoveTree(dir_.Sub("Out"));
  ASSERT_EQ(symlink(dir_.Sub("outside").c_str(), dir_.Sub("Out").c_str()), 0);
  const auto before = test_support::TreeSnapshot(dir_.Sub("outside"));
  EXPECT_NE(Compile(dir_.Sub("RC/Good.RC")), 0);
  ASSERT_EQ(RecordedMessages().size(), 1u);
  EXPECT_EQ(RecordedMessages()[0].kind, 5);
  // The path appears as the request gave it, trailing slash included.
  EXPECT_EQ(RecordedMessages()[0].text, "output directory is a symbolic link: " + dir_.Sub("Out/"));
  EXPECT_EQ(test_support::TreeSnapshot(dir_.Sub("outside")), before);
}

}  // namespace
