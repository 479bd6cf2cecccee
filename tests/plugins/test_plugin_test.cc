/*
 * Drives small plugin libraries inside the test process and checks that they behave as scripted. A
 * test writes rules to a script file, loads a library, calls one of its entries with the shared
 * parameter and result blocks, then compares the return value, the messages that reached the
 * callback and the calls noted in the record file. The libraries learn of both files through
 * environment variables, so the fixture sets these before a library is loaded.
 */
#include <signal.h>
#include <stdlib.h>

#include <poll.h>

#include <chrono>
#include <cstring>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "compiler/kp_plugin.h"
#include "support/files.h"
#include "support/plugin_library.h"
#include "support/plugin_record.h"
#include "support/plugin_script.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"

namespace test_support {
namespace {

class TestPluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The message list outlives a single test, so messages from an earlier test in the same
    // process would be counted here.
    RecordedMessages().clear();
    record_ = temp_.Sub("record.txt");
    script_ = temp_.Sub("script.txt");
    setenv("KPTEST_RECORD", record_.c_str(), 1);
    setenv("KPTEST_SCRIPT", script_.c_str(), 1);
    unsetenv("KPTEST_LOADKPDLL_THROW");
    // Zeroing first gives the bytes behind each copied string a fixed value; the blocks are later
    // compared and read as raw bytes.
    std::memset(&params_, 0, sizeof params_);
    std::memset(&result_, 0, sizeof result_);
    params_.request = KP_PASCAL_REQUEST;
    params_.callback = RecordMessage;
    std::strcpy(params_.source, "/src/Lib/MakeRTL");
    std::strcpy(params_.out_dir, temp_.dir().c_str());
    std::strcpy(params_.options, " -M-OS2-O3-$I--T2-%S256-%H8192");
  }
  // The environment belongs to the whole process. The LOADKPDLL test leaves its throw switch set
  // and relies on this to clear it.
  void TearDown() override {
    unsetenv("KPTEST_RECORD");
    unsetenv("KPTEST_SCRIPT");
    unsetenv("KPTEST_LOADKPDLL_THROW");
  }

  // Looks the entry up by name and turns a missing one into an exception instead of a call through
  // null. Each call passes the same two blocks, so a test changes params_ or result_ beforehand to
  // vary the input.
  int32_t CallMain(const Library& library, const char* entry) {
    auto invoke = reinterpret_cast<KpInvokeEntry>(library.Entry(entry));
    if (invoke == nullptr) throw std::runtime_error(std::string("no entry ") + entry);
    return invoke(&params_, &result_);
  }

  TempDir temp_;
  std::string record_, script_;
  KpCompileParams params_;
  KpCompileResult result_;
};

TEST_F(TestPluginTest, MainEntryRecordsTheBlockAndSendsScriptedMessages) {
  // A rule names an entry, a source and an action, with * matching any. The source is matched by
  // its last path part, so /src/Lib/MakeRTL meets "MakeRTL" but not "Other". Of the rules here,
  // the first message, "plain" and the null message apply, which makes three; return 7 then ends
  // the run before the last message.
  WritePluginScript(script_, {
                                 "# comment",
                                 "",
                                 "INVOKEKPC MakeRTL message 4 12 5 /src/Lib/a.pas|bad thing here",
                                 "INVOKEKPC Other message 3 1 1 x|not for this source",
                                 "INVOKERES * message 3 1 1 x|not for this entry",
                                 "* * message 2 0 0 |plain",
                                 "* * nullmessage 1",
                                 "* * return 7",
                                 "* * message 2 0 0 |after return",
                             });
  Library library(kTestKpdPath);
  // A marker in the result block before the call: reserved[3] is byte 7 of the block, where the
  // recorded copy must show 0xAB.
  result_.reserved[3] = 0xAB;
  EXPECT_EQ(CallMain(library, "INVOKEKPC"), 7);

  const std::vector<Message>& messages = RecordedMessages();
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0].text, "bad thing here");
  EXPECT_EQ(messages[0].file, "/src/Lib/a.pas");
  EXPECT_EQ(messages[0].kind, 4);
  EXPECT_EQ(messages[0].line, 12);
  EXPECT_EQ(messages[0].column, 5);
  EXPECT_EQ(messages[1].text, "plain");
  EXPECT_EQ(messages[1].file, "");
  // Nothing before the bar gives an empty file name, not a null pointer. Only nullmessage passes
  // null, for both text and file.
  EXPECT_FALSE(messages[1].file_null);
  EXPECT_TRUE(messages[2].text_null);
  EXPECT_TRUE(messages[2].file_null);
  EXPECT_EQ(messages[2].kind, 1);

  std::vector<PluginCall> calls = ReadPluginRecord(record_);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].library, "test_kpd");
  EXPECT_EQ(calls[0].entry, "INVOKEKPC");
  ASSERT_EQ(calls[0].block.size(), size_t{KP_PARAMS_SIZE});
  ASSERT_EQ(calls[0].result.size(), size_t{KP_RESULT_SIZE});
  EXPECT_EQ(std::memcmp(calls[0].block.data(), &params_, KP_PARAMS_SIZE), 0);
  EXPECT_EQ(calls[0].result[7], 0xAB);
  // Fixed byte offsets pin the block layout: a number at 4, the source at 32, the options at 1312.
  // Moving a field breaks these checks even if the code still compiles.
  EXPECT_EQ(BlockInt32(calls[0].block, 4), 201);
  EXPECT_EQ(BlockText(calls[0].block, 32), "/src/Lib/MakeRTL");
  EXPECT_EQ(BlockText(calls[0].block, 1312), " -M-OS2-O3-$I--T2-%S256-%H8192");
}

TEST_F(TestPluginTest, ThrowRuleLeavesTheEntryAfterTheRecord) {
  WritePluginScript(script_, {"INVOKEKPC * throw"});
  Library library(kTestKpdPath);
  EXPECT_THROW(CallMain(library, "INVOKEKPC"), std::runtime_error);
  // The record is written before the rules run, so even a call that ends in an exception leaves
  // its entry.
  EXPECT_EQ(CallsOf(ReadPluginRecord(record_), "INVOKEKPC").size(), 1u);
}

TEST_F(TestPluginTest, SegvRuleKillsTheProcessAfterTheRecord) {
  WritePluginScript(script_, {"INVOKEKPC * segv"});
  // The statement runs in a child process, which the signal ends. The child writes to the same
  // record file, so the parent can still read the call afterwards.
  EXPECT_EXIT(
      {
        signal(SIGSEGV, SIG_DFL);  // a sanitizer's own handler would exit instead
        Library library(kTestKpdPath);
        CallMain(library, "INVOKEKPC");
      },
      ::testing::KilledBySignal(SIGSEGV), "");
  EXPECT_EQ(CallsOf(ReadPluginRecord(record_), "INVOKEKPC").size(), 1u);
}

TEST_F(TestPluginTest, CreateAndProduceWriteIntoTheOutputDirectory) {
  // Both rules use * twice, so one script serves the INVOKEKPC and the INVOKERES calls below.
  WritePluginScript(script_, {"* * create extra.bin", "* * produce"});
  Library kpd(kTestKpdPath);
  CallMain(kpd, "INVOKEKPC");
  EXPECT_EQ(ReadFile(temp_.Sub("extra.bin")), "x");
  EXPECT_TRUE(FileExists(temp_.Sub("MakeRTL.KPU")));

  // The target in the options picks the extension of the produced file: -M-OS2 gave MakeRTL.KPU,
  // -M-WIN32 gives MakeRTL.KPW.
  std::strcpy(params_.options, " -M-WIN32-O3-$I--T2-%S256-%H8192");
  CallMain(kpd, "INVOKEKPC");
  EXPECT_TRUE(FileExists(temp_.Sub("MakeRTL.KPW")));

  Library rcd(kTestRcdPath);
  // For resources the source's own extension is dropped in either case before the new one is
  // added: Curs_OS2.RC becomes Curs_OS2.KRF, and Icons.rc becomes Icons.KRW.
  std::strcpy(params_.source, "/src/Lib/rc/Curs_OS2.RC");
  std::strcpy(params_.options, "-OS2");
  CallMain(rcd, "INVOKERES");
  EXPECT_TRUE(FileExists(temp_.Sub("Curs_OS2.KRF")));
  std::strcpy(params_.source, "/src/Lib/rc/Icons.rc");
  std::strcpy(params_.options, "-WIN32");
  CallMain(rcd, "INVOKERES");
  EXPECT_TRUE(FileExists(temp_.Sub("Icons.KRW")));
}

// A call held open: it says it has begun, then waits for the test's file, or
// gives up once the test's folder is gone.
TEST_F(TestPluginTest, TouchAndWaitForHoldTheCallUntilTheTestLetsGo) {
  for (const bool remove_folder : {false, true}) {
    SCOPED_TRACE(remove_folder ? "folder removed" : "file made");
    // Files left from the first round would spoil the second: an old "begun" would end the wait
    // too early, and an old gate/go would let the call straight through.
    RemoveTree(temp_.Sub("begun"));
    RemoveTree(temp_.Sub("gate"));
    MakeDirs(temp_.Sub("gate"));
    WritePluginScript(script_, {"INVOKEKPC MakeRTL touch " + temp_.Sub("begun"),
                                "INVOKEKPC MakeRTL waitfor " + temp_.Sub("gate/go")});
    // Declared before the future, so it is destroyed after it. The future of std::async waits for
    // its task when destroyed, which keeps the library object alive for the whole call.
    Library library(kTestKpdPath);
    std::future<int32_t> call =
        std::async(std::launch::async, [&] { return CallMain(library, "INVOKEKPC"); });
    ASSERT_TRUE(WaitForFile(temp_.Sub("begun")));
    // A wait of zero seconds only asks whether the call has finished; timeout means it is still
    // held.
    EXPECT_EQ(call.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    if (remove_folder) {
      RemoveTree(temp_.Sub("gate"));
    } else {
      WriteFile(temp_.Sub("gate/go"), "");
    }
    EXPECT_EQ(call.get(), 0);
  }
}

TEST_F(TestPluginTest, LoadKpDllRecordsTheLengthPrefixedDirectory) {
  Library library(kTestKpdPath);
  auto load = reinterpret_cast<KpLoadDllEntry>(library.Entry("LOADKPDLL"));
  ASSERT_NE(load, nullptr);
  // The hex escape ends at the slash, which is no hex digit, so the first byte is the length 5 and
  // the directory is "/bin/".
  const unsigned char dir[] = "\x05/bin/garbage";  // only 5 characters count
  load(dir);
  // Set after the first call on the same loaded library, so the switch has to be read at call
  // time. The throwing call is recorded too, hence two records below.
  setenv("KPTEST_LOADKPDLL_THROW", "1", 1);
  EXPECT_THROW(load(dir), std::runtime_error);

  std::vector<PluginCall> calls = ReadPluginRecord(record_);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].entry, "LOADKPDLL");
  EXPECT_EQ(calls[0].load_dir, "/bin/");
}

TEST_F(TestPluginTest, VariantsExportTheirEntriesOnly) {
  // The names a library must export and those whose lookup must give null.
  struct Case {
    const char* path;
    std::vector<const char*> present, absent;
  };
  const Case cases[] = {
      {kTestKpdPath,
       {"INVOKEKPC", "BREAKCOMPILER", "LOADKPDLL", "FREEKPDLL"},
       {"INVOKERES", "INVOKEHLP"}},
      {kTestRcdPath,
       {"INVOKERES", "BREAKCOMPILER", "LOADKPDLL", "FREEKPDLL"},
       {"INVOKEKPC", "INVOKEHLP"}},
      {kTestHlpPath,
       {"INVOKEHLP", "BREAKCOMPILER", "LOADKPDLL", "FREEKPDLL"},
       {"INVOKEKPC", "INVOKERES"}},
      {kTestKpdNoFreePath, {"INVOKEKPC", "BREAKCOMPILER", "LOADKPDLL"}, {"FREEKPDLL"}},
      {kTestKpdNoMainPath, {"BREAKCOMPILER", "LOADKPDLL", "FREEKPDLL"}, {"INVOKEKPC"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Library library(c.path);
    for (const char* name : c.present) EXPECT_NE(library.Entry(name), nullptr) << name;
    for (const char* name : c.absent) EXPECT_EQ(library.Entry(name), nullptr) << name;
  }
}

TEST_F(TestPluginTest, HangLastsUntilBreakCompiler) {
  // Rules run in order: hanging.txt shows that the call is under way, and after.txt can appear
  // only once the hang has ended.
  WritePluginScript(script_, {"INVOKEKPC * create hanging.txt", "INVOKEKPC * hang",
                              "INVOKEKPC * create after.txt"});
  Library library(kTestKpdPath);
  std::thread call([&] { CallMain(library, "INVOKEKPC"); });
  // Bounds the wait so that a call which never starts cannot loop forever; poll without
  // descriptors is just a one millisecond sleep.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!FileExists(temp_.Sub("hanging.txt")) && std::chrono::steady_clock::now() < deadline) {
    poll(nullptr, 0, 1);
  }
  // EXPECT rather than ASSERT, because returning before the join would destroy a running
  // std::thread and terminate the process.
  EXPECT_FALSE(FileExists(temp_.Sub("after.txt")));
  reinterpret_cast<KpBreakEntry>(library.Entry("BREAKCOMPILER"))();
  // The join comes before the last checks, since after.txt is written by the other thread once the
  // break has released it.
  call.join();
  EXPECT_TRUE(FileExists(temp_.Sub("after.txt")));
  const std::vector<PluginCall> calls = ReadPluginRecord(record_);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].entry, "INVOKEKPC");
  EXPECT_EQ(calls[1].entry, "BREAKCOMPILER");
}

TEST_F(TestPluginTest, NotLoadableFileIsRefusedByTheLoader) {
  // Shows that the file is there, so the exception below comes from its content and not from a
  // wrong path.
  EXPECT_TRUE(FileExists(kNotLoadablePath));
  EXPECT_THROW({ Library library(kNotLoadablePath); }, std::runtime_error);
}

}  // namespace
}  // namespace test_support
