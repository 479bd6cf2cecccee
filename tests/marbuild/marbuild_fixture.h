// The fixture of the marbuild end-to-end tests: a temporary folder with a
// program directory (a copy of marbuild beside the test plug-ins and the
// runtime files), a source tree, the plug-ins' rules and their call record;
// runs the program and reads back its page, its build log and the calls.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "baseline.h"
#include "support/plugin_record.h"
#include "support/pty_run.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"
#include "support/vt_screen.h"

namespace marbuild_test {

// The texts of the build.
inline constexpr const char kBannerTitle[] = "QXOrvel Marbuild Version 1.0  for OS/2";
inline constexpr const char kInternalError[] = "Internal Compiler Error occured.";
inline constexpr const char kGenerated[] = "QXOrvel generated";
inline constexpr const char kNotGenerated[] = "QXOrvel not generated";
inline constexpr const char kLogStart[] = "Log gestartet: {PROG}/MARBUILD.LOG";
inline constexpr const char kLogStop[] = "Log gestoppt: {PROG}/MARBUILD.LOG";

// What lies in the program directory besides marbuild; an empty source
// leaves that library out.
struct ProgramSetup {
  std::string pascal_library = test_support::kTestKpdPath;
  std::string resource_library = test_support::kTestRcdPath;
  bool kpdll25 = true;
  bool kpdll30 = false;
};

class MarbuildTest : public testing::Test {
 public:
  MarbuildTest();

  // Fills the program directory.
  void SetUpProgram(const ProgramSetup& setup = {});

  // Writes the source tree for `target` ("OS2" or "WIN32"): System.pas, the
  // resource scripts of the library and the IDE, the Compiler, Bin and OS
  // folders, and output folders left from an earlier build (a stale file in
  // each, a subfolder in the library output). Set root_arg_, disk_root_ and
  // other_case_ first to change the root or the spelling on disk.
  void MakeTree(const std::string& target = "OS2");

  // The plug-in rules of a clean build: every resource script and (with
  // `units`) every library group leaves its compiled file, and each compile of
  // a compiler or IDE file creates that file. `extra` rules follow.
  void WriteScript(const std::vector<std::string>& extra = {}, bool units = true);

  // SetUpProgram, MakeTree and WriteScript with their defaults.
  void Arrange();

  // Runs marbuild with `args` on a terminal; `input` is typed once it waits,
  // followed by ^D with `send_eof`.
  test_support::PtyResult RunOnPty(const std::vector<std::string>& args,
                                   const std::string& input = "\n", bool send_eof = false);
  // Runs marbuild with piped standard streams; with `hold_stdin` the input
  // pipe stays open after `input`, so a wait for Enter would hang.
  test_support::PipedResult RunPiped(const std::vector<std::string>& args, const std::string& input,
                                     bool close_stdin = false, bool hold_stdin = false);
  // Starts marbuild with piped standard streams; its input stays open. With
  // `stdin_terminal` its input is a terminal instead, where it waits for
  // Enter.
  std::unique_ptr<test_support::PipedProgram> StartPiped(const std::vector<std::string>& args,
                                                         bool stdin_terminal = false);
  // The source root as given, followed by `options`.
  std::vector<std::string> BuildArgs(const std::vector<std::string>& options = {}) const;

  std::map<std::string, std::string> Environment() const;

  std::string Row(int row) const { return screen_.Row(row); }
  // Rows 1 to 3.
  void ExpectBanner() const;

  bool LogExists() const;
  // The records of MARBUILD.LOG without their timestamps; every record must
  // carry a timestamp and end in CR LF.
  std::vector<std::string> LogRecords() const;
  // The same for the log file `path`.
  std::vector<std::string> LogRecordsOf(const std::string& path) const;
  // The last `count` records of MARBUILD.LOG in words for the reliability
  // report: `log ends "RECORD" "RECORD"`, or "no log".
  std::string LogEnd(size_t count = 2) const;

  // The log records, placeholders substituted, against `expected`.
  void ExpectLog(const std::vector<std::string>& expected) const;

  std::vector<test_support::PluginCall> Calls() const;
  // The plug-ins saw LOADKPDLL once from each of the `loaded` libraries, in
  // that order, with the program directory; then exactly the `expected` main
  // entry calls, each with its block and the same callback address; and never
  // BREAKCOMPILER or FREEKPDLL.
  void ExpectCalls(const std::vector<ExpectedCall>& expected,
                   const std::vector<std::string>& loaded = {"test_kpd", "test_rcd"}) const;

  // The tree after a successful build: everything in Bin and OS, the cursor
  // file renamed, the stale files gone, the subfolder kept.
  void ExpectBuiltTree() const;

  // The paths that "{ROOT}" and "{PROG}" stand for in this run.
  Placeholders Values() const;
  std::string Expand(const std::string& text) const { return Substitute(text, Values()); }
  // A path in the source tree as it lies on disk.
  std::string Disk(const std::string& relative) const { return disk_root_ + "/" + relative; }

  test_support::TempDir tmp_;
  std::string base_;       // the temporary folder, links resolved
  std::string prog_;       // the program directory, no trailing "/"
  std::string disk_root_;  // the source root on disk
  // The source root as handed to marbuild, by default relative to the temp
  // folder that marbuild runs in: the directory lists of the compile requests
  // then fit the 255 characters of a block slot wherever the folder lies.
  std::string root_arg_;
  std::string target_ = "OS2";
  // For the program, on top of the plug-in files (which it may name otherwise).
  std::map<std::string, std::string> extra_env_;
  bool other_case_ = false;  // MakeTree spells the folders that allow it otherwise
  bool kpdll30_ = false;     // KPDLL30.DLL lies beside the program
  bool units_ = true;        // the library groups leave compiled units
  // The hang guard of both runners: a run that waits where it must not is
  // ended and fails as timed out.
  int timeout_seconds_ = 60;
  test_support::VtScreen screen_;
};

// `path` with every component matched to the disk ignoring ASCII case, as
// marbuild matches names; components that exist in no spelling stay.
std::string OnDisk(const std::string& path);

// The names in a folder, sorted; none when it does not exist.
std::vector<std::string> Names(const std::string& dir);

}  // namespace marbuild_test
