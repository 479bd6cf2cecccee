/*
 * Builds a throwaway world for each marbuild test, runs the real program in it and checks what it
 * leaves behind. Everything lies under base_: the program folder, the source tree, the plug-in
 * rules and the plug-ins' call record. The setup methods must run first, because they also note
 * the target and the chosen options that ExpectBuiltTree later turns into expected file names. A
 * run on a terminal also fills screen_, which the page checks read; the log and the calls are read
 * afresh from disk at each check.
 */
#include "marbuild_fixture.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <system_error>

#include "support/files.h"
#include "support/plugin_script.h"
#include "support/program_dir.h"

namespace marbuild_test {

using test_support::MakeDirs;
using test_support::PluginCall;

namespace {

// The terminal of RunOnPty and the screen model take the same size from here; if the two differed,
// lines would wrap or scroll differently and Row would read the wrong text.
constexpr int kRows = 25;
constexpr int kColumns = 250;  // wide enough that no path of the temp tree wraps

// Changes only the letters A to Z, whatever the locale: "WIN32" becomes "win32", while digits and
// the bytes of non-ASCII characters stay.
std::string LowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

// The order of the members matters: tmp_ creates the folder that canonical needs to exist, and
// prog_ and disk_root_ are built from base_. With links resolved, the paths that the program
// reports can be compared as plain text.
MarbuildTest::MarbuildTest()
    : base_(std::filesystem::canonical(tmp_.path()).string()),
      prog_(base_ + "/prog"),
      disk_root_(base_ + "/src"),
      root_arg_("src"),
      screen_(kRows, kColumns) {}

// Whichever file the setup names as a library, it goes in under the fixed name QXKPD10.DLL or
// QXRCD10.DLL. So a broken variant takes exactly the place of the working one.
void MarbuildTest::SetUpProgram(const ProgramSetup& setup) {
  MakeDirs(prog_);
  std::vector<test_support::ProgramFile> files;
  if (!setup.pascal_library.empty()) files.push_back({setup.pascal_library, "QXKPD10.DLL"});
  if (!setup.resource_library.empty()) files.push_back({setup.resource_library, "QXRCD10.DLL"});
  test_support::SetUpProgramDir(prog_, test_support::kMarbuildPath, files);
  // ExpectBuiltTree compares this text with the copy in Bin, so change both together.
  if (setup.kpdll25) test_support::WriteFile(prog_ + "/KPDLL25.DLL", "runtime 2.5\n");
  if (setup.kpdll30) test_support::WriteFile(prog_ + "/KPDLL30.DLL", "runtime 3.0\n");
  kpdll30_ = setup.kpdll30;
}

// Reads other_case_ and disk_root_ and notes target_, from which ExpectBuiltTree derives its
// folders and extensions. With other_case_ and "WIN32", for example, the unit folder is written as
// os/win32/LIB/ instead of OS/WIN32/Lib/.
void MarbuildTest::MakeTree(const std::string& target) {
  target_ = target;
  const bool os2 = target == "OS2";
  const std::string unit_ext = os2 ? ".KPU" : ".KPW";
  // The folders that only marbuild itself reads or fills may lie on disk in
  // another spelling; the plug-ins write into the output folders with plain
  // file calls, so those keep the spelling of the layout.
  auto spelled = [&](const std::string& usual, const std::string& other) {
    return other_case_ ? other : usual;
  };
  const std::string lib_source = spelled("Library/Source/", "Library/SOURCE/");
  const std::string lib_rc = lib_source + spelled("RC/", "rc/");
  const std::string ide_source = spelled("IDE/Source/", "IDE/sOURCE/");
  const std::string os_lib =
      spelled("OS/" + target + "/Lib/", "os/" + LowerAscii(target) + "/LIB/");
  using test_support::WriteFile;
  WriteFile(Disk(lib_source + spelled("RTL/System.pas", "rtl/SYSTEM.PAS")), "unit System;\n");
  WriteFile(Disk(lib_rc + "Curs_OS2.RC"), "cursors\n");
  WriteFile(Disk(lib_rc + "Curs_W32.RC"), "cursors\n");
  // A WIN32 tree thus holds all three cursor scripts, an OS2 tree only the first two.
  // ExpectBuiltTree looks for the compiled Curs_WIN32 or Curs_OS2, depending on the target.
  if (!os2) WriteFile(Disk(lib_rc + "Curs_WIN32.RC"), "cursors\n");
  WriteFile(Disk(ide_source + spelled("QXOrvD/", "qxorvd/") + "Dialogs.RC"), "dialogs\n");
  WriteFile(Disk(ide_source + "Orvel.RC"), "menus\n");
  MakeDirs(Disk("Compiler/Source"));
  MakeDirs(Disk(spelled("Bin", "bin")));
  // Left from an earlier build.
  WriteFile(Disk("Compiler/Output/" + target + "/Stale.txt"), "old\n");
  // ExpectBuiltTree wants this file gone after the build but keep/Inner.txt still there, so
  // cleaning must take the files of the folder and leave its subfolders alone.
  WriteFile(Disk("Library/Output/" + target + "/Old" + unit_ext), "old\n");
  WriteFile(Disk("Library/Output/" + target + "/keep/Inner.txt"), "kept\n");
  // No check names this file: the exact listing of the unit folder in ExpectBuiltTree fails if it
  // survives.
  WriteFile(Disk(os_lib + "Old" + unit_ext), "old\n");
}

void MarbuildTest::WriteScript(const std::vector<std::string>& extra, bool units) {
  std::vector<std::string> rules = {"INVOKERES * produce"};
  if (units) rules.push_back("INVOKEKPC /Library/Source/Make produce");
  for (const char* rule : {
           "INVOKEKPC /QXKPD10/QXKPD10 create QXKPD10.dll",
           "INVOKEKPC /QXHLPD10/QXHLPD10 create QXHLPD10.dll",
           "INVOKEKPC /QXRCD10/QXRCD10 create QXRCD10.dll",
           "INVOKEKPC /QXKPC10/QXKPC10 create QXKPC10.exe",
           "INVOKEKPC /QXHLPC10/QXHLPC10 create QXHLPC10.exe",
           "INVOKEKPC /QXRCC10/QXRCC10 create QXRCC10.exe",
           "INVOKEKPC /QXKPDB10/QXKPDB10 create QXKPDB10.DLL",
           "INVOKEKPC /QXOrvD/QXOrvD create QXOrvD.DLL",
           "INVOKEKPC /IDE/Source/QXOrvel create QXOrvel.EXE",
       }) {
    rules.push_back(rule);
  }
  // Without units ExpectBuiltTree expects an empty unit folder, so the choice has to outlive this
  // call.
  units_ = units;
  rules.insert(rules.end(), extra.begin(), extra.end());
  test_support::WritePluginScript(base_ + "/rules.txt", rules);
}

// Resets target_, kpdll30_ and units_ to the defaults, so a test that needs other values calls the
// three steps itself. Changes to root_arg_, disk_root_ or other_case_ must come before.
void MarbuildTest::Arrange() {
  SetUpProgram();
  MakeTree();
  WriteScript();
}

std::map<std::string, std::string> MarbuildTest::Environment() const {
  std::map<std::string, std::string> env = {{"KPTEST_SCRIPT", base_ + "/rules.txt"},
                                            {"KPTEST_RECORD", base_ + "/record.txt"}};
  // Applied last, so a test can replace the two plug-in paths as well. Calls still reads
  // record.txt under base_, whatever KPTEST_RECORD is changed to.
  for (const auto& [name, value] : extra_env_) env[name] = value;
  return env;
}

std::vector<std::string> MarbuildTest::BuildArgs(const std::vector<std::string>& options) const {
  std::vector<std::string> args = {root_arg_};
  args.insert(args.end(), options.begin(), options.end());
  return args;
}

// Feeds the output to screen_, which Row and ExpectBanner read afterwards. The screen is not reset
// between runs, so a second run in the same test draws on top of the first page.
test_support::PtyResult MarbuildTest::RunOnPty(const std::vector<std::string>& args,
                                               const std::string& input, bool send_eof) {
  std::vector<std::string> argv = {prog_ + "/marbuild"};
  argv.insert(argv.end(), args.begin(), args.end());
  test_support::PtyOptions options;
  options.rows = kRows;
  options.columns = kColumns;
  options.feed_when_reading = true;
  options.send_eof = send_eof;
  options.timeout_seconds = timeout_seconds_;
  const test_support::PtyResult result =
      test_support::RunOnPty(argv, input, Environment(), base_, options);
  // Not fatal, as the fatal gtest checks work only in functions that return void. After a timeout
  // the caller still gets the result and the screen shows how far the program came.
  EXPECT_FALSE(result.timed_out);
  screen_.Feed(result.output);
  EXPECT_TRUE(screen_.unhandled().empty());
  return result;
}

// Leaves screen_ alone: after a piped run the page is in the result's output, and Row and
// ExpectBanner say nothing about it.
test_support::PipedResult MarbuildTest::RunPiped(const std::vector<std::string>& args,
                                                 const std::string& input, bool close_stdin,
                                                 bool hold_stdin) {
  std::vector<std::string> argv = {prog_ + "/marbuild"};
  argv.insert(argv.end(), args.begin(), args.end());
  test_support::PipedOptions options;
  options.close_stdin = close_stdin;
  options.hold_stdin_open = hold_stdin;
  options.timeout_seconds = timeout_seconds_;
  const test_support::PipedResult result =
      test_support::RunPiped(argv, input, Environment(), base_, options);
  EXPECT_FALSE(result.timed_out);
  return result;
}

// Hands back the program without waiting for its end, and the caller owns it. timeout_seconds_ is
// not passed on here, and no timeout is checked.
std::unique_ptr<test_support::PipedProgram> MarbuildTest::StartPiped(
    const std::vector<std::string>& args, bool stdin_terminal) {
  std::vector<std::string> argv = {prog_ + "/marbuild"};
  argv.insert(argv.end(), args.begin(), args.end());
  test_support::PipedOptions options;
  options.stdin_terminal = stdin_terminal;
  return std::make_unique<test_support::PipedProgram>(argv, Environment(), base_, options);
}

void MarbuildTest::ExpectBanner() const {
  EXPECT_EQ(Row(1), kBannerTitle);
  EXPECT_EQ(Row(2), std::string(71, '-'));
  EXPECT_EQ(Row(3), "");
}

bool MarbuildTest::LogExists() const { return test_support::FileExists(prog_ + "/MARBUILD.LOG"); }

std::vector<std::string> MarbuildTest::LogRecords() const {
  return LogRecordsOf(prog_ + "/MARBUILD.LOG");
}

// Makes no gtest checks, so it can describe a log in any state, even after a test has failed. An
// empty log gives just "log ends".
std::string MarbuildTest::LogEnd(size_t count) const {
  struct stat info;
  // lstat looks at the entry itself, so a link in place of the log is told as no regular file
  // instead of being followed.
  if (lstat((prog_ + "/MARBUILD.LOG").c_str(), &info) != 0) return "no log";
  if (!S_ISREG(info.st_mode)) return "the log is no regular file";
  // Read without LogRecords' checks: what is told must not fail the test.
  static const std::regex kStamp(R"(^\d{4}\.\d{1,2}\.\d{1,2} \d{1,2}:\d{1,2}:\d{1,2}\.\d+: )");
  const std::string log = test_support::ReadFile(prog_ + "/MARBUILD.LOG");
  std::vector<std::string> records;
  // The step of 2 skips CR LF. For "a\r\nb" the records are "a" and "b": the second search finds
  // nothing, end becomes 4, and start moves to 6, past the end, which stops the loop.
  for (size_t start = 0, end; start < log.size(); start = end + 2) {
    end = log.find("\r\n", start);
    if (end == std::string::npos) end = log.size();
    records.push_back(std::regex_replace(log.substr(start, end - start), kStamp, ""));
  }
  std::string text = "log ends";
  // Compares before subtracting because size_t would wrap: 5 records and a count of 2 start at
  // index 3, while 1 record starts at 0.
  for (size_t i = records.size() > count ? records.size() - count : 0; i < records.size(); ++i) {
    text += " \"" + records[i] + "\"";
  }
  return text;
}

// Each breach of the format is a non-fatal failure and reading goes on, so one bad record does not
// hide the ones after it.
std::vector<std::string> MarbuildTest::LogRecordsOf(const std::string& path) const {
  static const std::regex kStamp(R"(^\d{4}\.\d{1,2}\.\d{1,2} \d{1,2}:\d{1,2}:\d{1,2}\.\d+: )");
  const std::string text = test_support::ReadFile(path);
  std::vector<std::string> records;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      ADD_FAILURE() << "record without CR LF at the end of the log: " << text.substr(start);
      end = text.size();
    }
    std::string record = text.substr(start, end - start);
    start = end + 2;
    // The record was cut at the first CR LF, so what this finds is a CR or LF standing alone or in
    // the wrong order.
    EXPECT_EQ(record.find_first_of("\r\n"), std::string::npos) << "stray line end in " << record;
    std::smatch stamp;
    if (std::regex_search(record, stamp, kStamp)) {
      record.erase(0, static_cast<size_t>(stamp.length(0)));
    } else {
      ADD_FAILURE() << "record without timestamp: " << record;
    }
    records.push_back(record);
  }
  return records;
}

std::vector<PluginCall> MarbuildTest::Calls() const {
  return test_support::ReadPluginRecord(base_ + "/record.txt");
}

// Expected records carry {ROOT} and {PROG} in place of real paths, since the temporary folder has
// another name in each run.
void MarbuildTest::ExpectLog(const std::vector<std::string>& expected) const {
  ExpectRecords(LogRecords(), Substitute(expected, Values()));
}

void MarbuildTest::ExpectCalls(const std::vector<ExpectedCall>& expected,
                               const std::vector<std::string>& loaded) const {
  const std::vector<PluginCall> calls = Calls();
  // Fatal, because the loops below index calls without further checks. With two loaded libraries
  // and one expected call, calls[0] and calls[1] are the loads and calls[2] is the main entry
  // call.
  ASSERT_EQ(calls.size(), loaded.size() + expected.size());
  for (size_t i = 0; i < loaded.size(); ++i) {
    EXPECT_EQ(calls[i].library, loaded[i]);
    EXPECT_EQ(calls[i].entry, "LOADKPDLL");
    EXPECT_EQ(calls[i].load_dir, prog_ + "/");
  }
  std::vector<uint8_t> callback;
  for (size_t i = 0; i < expected.size(); ++i) {
    const PluginCall& call = calls[loaded.size() + i];
    SCOPED_TRACE("main entry call " + std::to_string(i + 1));
    ExpectCall(call, expected[i], Values());
    EXPECT_EQ(call.result, std::vector<uint8_t>(16, 0));
    // Keeps the copy below from reading past the end of a short block; with 8-byte pointers a
    // block needs at least 16 bytes.
    if (call.block.size() < 8 + sizeof(void*)) continue;
    // The callback address: the same function for every request, never null.
    const std::vector<uint8_t> address(call.block.begin() + 8,
                                       call.block.begin() + 8 + sizeof(void*));
    EXPECT_NE(address, std::vector<uint8_t>(sizeof(void*), 0));
    // The first address seen becomes the reference for all later calls. An empty vector means none
    // was seen yet, which differs from a null address, as that still has its zero bytes.
    if (callback.empty()) callback = address;
    EXPECT_EQ(address, callback);
  }
  EXPECT_TRUE(test_support::CallsOf(calls, "BREAKCOMPILER").empty());
  EXPECT_TRUE(test_support::CallsOf(calls, "FREEKPDLL").empty());
}

// Depends on target_, kpdll30_ and units_ as the setup methods left them, and on a build that has
// already ended.
void MarbuildTest::ExpectBuiltTree() const {
  const bool os2 = target_ == "OS2";
  const std::string t = "/" + target_;
  // Must stay in the byte order that Names sorts by, where capitals come before small letters:
  // QXOrvD before QXOrvel. As whole lists are compared, an extra file in Bin fails too.
  std::vector<std::string> bin = {"KPDLL25.DLL", "QXHLPC10.exe", "QXHLPD10.dll", "QXKPC10.exe",
                                  "QXKPD10.dll", "QXKPDB10.DLL", "QXOrvD.DLL",   "QXOrvel.EXE",
                                  "QXRCC10.exe", "QXRCD10.dll"};
  // Position 1, right after KPDLL25.DLL, keeps the list sorted.
  if (kpdll30_) bin.insert(bin.begin() + 1, "KPDLL30.DLL");
  EXPECT_EQ(Names(OnDisk(Disk("Bin" + t))), bin);
  EXPECT_EQ(test_support::ReadFile(OnDisk(Disk("Bin" + t + "/KPDLL25.DLL"))), "runtime 2.5\n");

  const std::vector<std::string> units =
      os2 ? std::vector<std::string>{"MakeCompnt.KPU",   "MakeDB.KPU",   "MakeDialog.KPU",
                                     "MakeInternet.KPU", "MakeKPCC.KPU", "MakeMultiMedia.KPU",
                                     "MakeRTL.KPU",      "MakeRest.KPU", "MakeTP70.KPU"}
          : std::vector<std::string>{"MakeCompnt.KPW",   "MakeDB.KPW",   "MakeDialog.KPW",
                                     "MakeInternet.KPW", "MakeKPCC.KPW", "MakeMultiMedia.KPW",
                                     "MakeRTL.KPW",      "MakeRest.KPW", "MakeTP70.KPW"};
  // OnDisk is needed because MakeTree may have spelled this folder otherwise. Without units an
  // absent folder passes like an empty one, since Names returns nothing for both.
  EXPECT_EQ(Names(OnDisk(Disk("OS" + t + "/Lib"))), units_ ? units : std::vector<std::string>{});

  // Needs no OnDisk below, as MakeTree never respells the output folders.
  const std::string lib_out = Disk("Library/Output" + t + "/");
  // The pair shows a rename rather than a copy: for OS2, CURSORS.KRF must exist and Curs_OS2.KRF
  // must not.
  EXPECT_TRUE(test_support::FileExists(lib_out + (os2 ? "CURSORS.KRF" : "CURSORS.KRW")));
  EXPECT_FALSE(test_support::FileExists(lib_out + (os2 ? "Curs_OS2.KRF" : "Curs_WIN32.KRW")));
  EXPECT_FALSE(test_support::FileExists(lib_out + (os2 ? "Old.KPU" : "Old.KPW")));
  EXPECT_TRUE(test_support::FileExists(lib_out + "keep/Inner.txt"));
  EXPECT_FALSE(test_support::FileExists(Disk("Compiler/Output" + t + "/Stale.txt")));
}

// The root gets its closing slash here unless it has one, so "src" and "src/" both turn
// "{ROOT}Library" into "src/Library". The program folder gets none, which is why the texts write
// "{PROG}/MARBUILD.LOG".
Placeholders MarbuildTest::Values() const {
  const bool slash = !root_arg_.empty() && root_arg_.back() == '/';
  return {slash ? root_arg_ : root_arg_ + "/", prog_};
}

// Resolves one component at a time, each inside the folder found so far. If the disk has bin,
// "/t/src/Bin/OS2" becomes "/t/src/bin/OS2". The first character is skipped unseen as the leading
// slash, so a relative path would lose a letter.
std::string OnDisk(const std::string& path) {
  std::string resolved;  // absolute paths only
  size_t start = 1;
  while (start < path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string name = path.substr(start, end - start);
    start = end + 1;
    // Doubled and trailing slashes leave empty names, which are dropped: "/a//b/" gives "/a/b".
    if (name.empty()) continue;
    std::string found = name;
    // An exact match wins over other spellings. Only when there is none is the folder searched,
    // and as Names is sorted, BIN would be taken before bin on every run.
    if (!test_support::FileExists(resolved + "/" + name)) {
      for (const std::string& entry : Names(resolved.empty() ? "/" : resolved)) {
        if (LowerAscii(entry) == LowerAscii(name)) {
          found = entry;
          break;
        }
      }
    }
    resolved += "/" + found;
  }
  return resolved.empty() ? "/" : resolved;
}

// Lists subfolders as well as files. The error_code forms keep a missing folder from throwing, and
// an error midway ends the list with the names found so far.
std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code error;
  for (std::filesystem::directory_iterator it(dir, error), end; !error && it != end;
       it.increment(error)) {
    names.push_back(it->path().filename().string());
  }
  // The directory iterator gives no particular order, and the callers compare whole lists or take
  // the first match.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace marbuild_test
