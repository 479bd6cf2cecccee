// What a new user meets with the real marbuild, the real compiler libraries
// and fpc: --check on trees with each kind of problem and on good ones (the
// sample tree and the README's minimal tree), --warnings, the fpc command
// line in the log, a missing source and a missing fpc said plainly, the
// marbuild of the build folder, the log of a user who may not write beside
// the program, and the build's folders planted as links to folders outside.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "sample_tree.h"
#include "support/files.h"
#include "support/pty_run.h"

namespace sample_build_test {
namespace {

namespace fs = std::filesystem;
using test_support::FileExists;
using test_support::ReadFile;
using test_support::WriteFile;

class UserFlowTest : public SampleTreeTest<> {
 protected:
  // marbuild with standard input an open pipe that brings nothing: a wait
  // for Enter would hang until the guard ends it.
  test_support::PipedResult Run(const std::vector<std::string>& args,
                                const std::map<std::string, std::string>& env = {},
                                test_support::PipedOptions options = {}) {
    std::vector<std::string> argv = {marbuild_};
    argv.insert(argv.end(), args.begin(), args.end());
    options.hold_stdin_open = true;
    options.timeout_seconds = 120;
    const test_support::PipedResult result =
        test_support::RunPiped(argv, "", env, temp_.path(), options);
    EXPECT_FALSE(result.timed_out);
    return result;
  }
  std::string Program() const { return temp_.Sub("program"); }

  // Every file below `dir` with its contents, to see that nothing changed.
  static std::map<std::string, std::string> Contents(const std::string& dir) {
    std::map<std::string, std::string> contents;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      contents[entry.path().string()] =
          entry.is_regular_file() ? ReadFile(entry.path().string()) : std::string("<dir>");
    }
    return contents;
  }
};

// The README's minimal tree: every file a build needs and nothing else.
void WriteMinimalTree(const std::string& root) {
  test_support::MakeDirs(root + "/Compiler/Source/SHARE");
  test_support::MakeDirs(root + "/Bin");
  test_support::MakeDirs(root + "/OS");
  WriteFile(root + "/Library/Source/RTL/System.pas", "{ marks the source root }\n");
  for (const char* group : {"MakeRTL", "MakeTP70", "MakeKPCC", "MakeDB", "MakeCompnt", "MakeDialog",
                            "MakeInternet", "MakeMultiMedia", "MakeRest"}) {
    WriteFile(root + "/Library/Source/" + group + ".pas",
              std::string("unit ") + group + ";\ninterface\nimplementation\nend.\n");
  }
  WriteFile(root + "/Library/Source/RC/Curs_OS2.RC", "STRINGTABLE\nBEGIN\n  1, \"Arrow\"\nEND\n");
  const std::pair<const char*, const char*> sources[] = {
      {"Compiler/Source/PAS/QXKPD10/QXKPD10", "library"},
      {"Compiler/Source/HLP/QXHLPD10/QXHLPD10", "library"},
      {"Compiler/Source/RC/QXRCD10/QXRCD10", "library"},
      {"Compiler/Source/PAS/QXKPC10/QXKPC10", "program"},
      {"Compiler/Source/HLP/QXHLPC10/QXHLPC10", "program"},
      {"Compiler/Source/RC/QXRCC10/QXRCC10", "program"},
      {"Compiler/Source/QXKPDB10/QXKPDB10", "library"},
      {"IDE/Source/QXOrvD/QXOrvD", "library"},
      {"IDE/Source/QXOrvel", "program"},
  };
  for (const auto& [path, kind] : sources) {
    WriteFile(root + "/" + path + ".pas",
              std::string(kind) + " " + fs::path(path).filename().string() + ";\nbegin\nend.\n");
  }
}

TEST_F(UserFlowTest, CheckFindsNothingInGoodTreesAndTouchesNothing) {
  const std::string minimal = temp_.Sub("minimal");
  WriteMinimalTree(minimal);
  for (const std::string& root : {tree(), minimal}) {
    SCOPED_TRACE(root);
    const auto before = Contents(root);
    const test_support::PipedResult result = Run({"--check", root});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(Contents(root), before);
    EXPECT_FALSE(FileExists(Program() + "/MARBUILD.LOG"));
  }
  // What --check passes builds.
  const test_support::PipedResult built = Run({minimal});
  EXPECT_EQ(built.exit_code, 0) << built.err;
  EXPECT_TRUE(IsElfFile(minimal + "/Bin/OS2/QXOrvel.EXE"));
  EXPECT_TRUE(IsElfFile(minimal + "/Bin/OS2/QXKPD10.dll"));
}

struct ProblemCase {
  const char* name;
  std::function<void(const std::string& tree, const std::string& program)> arrange;
  std::vector<std::string> options;  // after the root
  std::map<std::string, std::string> env;
  std::string line;  // "{TREE}" and "{PROG}" stand for the folders
};

void PrintTo(const ProblemCase& c, std::ostream* out) { *out << c.name; }

const ProblemCase kProblems[] = {
    {"NoOSFolder",
     [](const std::string& t, const std::string&) { fs::remove_all(t + "/OS"); },
     {},
     {},
     "marbuild: {TREE}/OS/: missing folder: receives the compiled units in OS/OS2/Lib/"},
    {"NoBinFolderForWin32",
     [](const std::string& t, const std::string&) { fs::remove_all(t + "/Bin"); },
     {"-Win32"},
     {},
     "marbuild: {TREE}/Bin/: missing folder: receives the finished programs in Bin/WIN32/"},
    {"NoSystemPas",
     [](const std::string& t, const std::string&) {
       fs::remove(t + "/Library/Source/RTL/System.pas");
     },
     {},
     {},
     "marbuild: {TREE}/Library/Source/RTL/System.pas: missing: marks the source root"},
    {"NoGroupMakeFile",
     [](const std::string& t, const std::string&) { fs::remove(t + "/Library/Source/MakeDB.pas"); },
     {},
     {},
     "marbuild: {TREE}/Library/Source/MakeDB.pas: missing: the make file of the library group "
     "MakeDB"},
    {"NoCursorScript",
     [](const std::string& t, const std::string&) {
       fs::remove(t + "/Library/Source/RC/Curs_WIN32.RC");
     },
     {"-Win32"},
     {},
     "marbuild: {TREE}/Library/Source/RC/Curs_WIN32.RC: missing: the cursor resources, compiled "
     "and renamed to CURSORS.KRW"},
    {"LibraryThatIsAUnit",
     [](const std::string& t, const std::string&) {
       const std::string file = t + "/Compiler/Source/PAS/QXKPD10/QXKPD10.pas";
       std::string text = ReadFile(file);
       text.replace(text.find("library"), 7, "unit");
       WriteFile(file, text);
     },
     {},
     {},
     "marbuild: {TREE}/Compiler/Source/PAS/QXKPD10/QXKPD10.pas: is a unit, must be a library: "
     "built as QXKPD10.DLL"},
    {"ProgramThatIsALibrary",
     [](const std::string& t, const std::string&) {
       WriteFile(t + "/IDE/Source/QXOrvel.pas", "{ the IDE }\nlibrary QXOrvel;\nbegin\nend.\n");
     },
     {},
     {},
     "marbuild: {TREE}/IDE/Source/QXOrvel.pas: is a library, must be a program: the IDE, built "
     "as QXOrvel.EXE"},
    {"OutputFolderThatIsAFile",
     [](const std::string& t, const std::string&) {
       fs::remove_all(t + "/Library/Output");
       WriteFile(t + "/Library/Output", "");
     },
     {},
     {},
     "marbuild: {TREE}/Library/Output/: no folder: the build makes Library/Output/"},
    {"NoPascalLibrary",
     [](const std::string&, const std::string& p) { fs::remove(p + "/QXKPD10.DLL"); },
     {},
     {},
     "marbuild: {PROG}/QXKPD10.DLL: missing: the Pascal compiler library, loaded from "
     "marbuild's folder"},
    {"ResourceLibraryThatIsText",
     [](const std::string&, const std::string& p) { WriteFile(p + "/QXRCD10.DLL", "text\n"); },
     {},
     {},
     "marbuild: {PROG}/QXRCD10.DLL: not a loadable library: the resource compiler library, "
     "loaded from marbuild's folder"},
    {"NoRuntimeFile",
     [](const std::string&, const std::string& p) { fs::remove(p + "/KPDLL25.DLL"); },
     {},
     {},
     "marbuild: {PROG}/KPDLL25.DLL: missing: the runtime library copied into Bin/ and "
     "Compiler/Output/"},
    {"NoFpcInPath",
     [](const std::string&, const std::string&) {},
     {},
     {{"PATH", "/nowhere"}},
     "marbuild: fpc: not found in PATH (/nowhere): the Free Pascal compiler"},
    {"NoFpcWhereQxkpdFpcSays",
     [](const std::string&, const std::string&) {},
     {},
     {{"QXKPD_FPC", "/no/such/fpc"}},
     "marbuild: /no/such/fpc: no such program (QXKPD_FPC): the Free Pascal compiler"},
    {"NoWin32Toolchain",
     [](const std::string&, const std::string&) {},
     {"-Win32"},
     {{"QXKPD_WIN32_TOOLCHAIN", "/no/such/toolchains"}},
     "marbuild: /no/such/toolchains: no Win32 cross toolchain (ppcross386 and its units) for "
     "-Win32: run win32_toolchain.sh /no/such/toolchains"},
    {"FolderInPlaceOfTheLog",
     [](const std::string&, const std::string& p) { test_support::MakeDirs(p + "/MARBUILD.LOG"); },
     {},
     {},
     "marbuild: {PROG}/MARBUILD.LOG: no regular file: the build log cannot be written"},
    {"LinkedOutputFolder",
     [](const std::string& t, const std::string&) {
       test_support::MakeDirs(t + "/../outside");
       test_support::MakeDirs(t + "/Library/Output");
       fs::create_directory_symlink(t + "/../outside", t + "/Library/Output/OS2");
     },
     {},
     {},
     "marbuild: {TREE}/Library/Output/OS2/: is a symbolic link: the build's folders must lie in "
     "the source tree"},
    {"LogIntoAMissingFolder",
     [](const std::string&, const std::string&) {},
     {"--log", "missing/b.log"},
     {},
     "marbuild: {BASE}/missing/: no such folder: the build log cannot be written"},
};

class CheckProblemTest : public UserFlowTest, public testing::WithParamInterface<ProblemCase> {};

// Each problem is one line on standard error, and nothing is touched: no log,
// no compile, the tree as it was.
TEST_P(CheckProblemTest, IsOneLineAndTouchesNothing) {
  const ProblemCase& c = GetParam();
  c.arrange(tree(), Program());
  const auto before = Contents(tree());
  std::vector<std::string> args = {"--check", tree()};
  args.insert(args.end(), c.options.begin(), c.options.end());

  const test_support::PipedResult result = Run(args, c.env);

  std::string line = c.line;
  for (const auto& [from, to] : std::map<std::string, std::string>{
           {"{TREE}", tree()}, {"{PROG}", Program()}, {"{BASE}", temp_.path()}}) {
    for (size_t at; (at = line.find(from)) != std::string::npos;) line.replace(at, from.size(), to);
  }
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err, line + "\n");
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(Contents(tree()), before);
  EXPECT_FALSE(FileExists(Program() + "/MARBUILD.LOG") &&
               fs::is_regular_file(Program() + "/MARBUILD.LOG"));
}

INSTANTIATE_TEST_SUITE_P(Check, CheckProblemTest, testing::ValuesIn(kProblems),
                         [](const testing::TestParamInfo<ProblemCase>& info) {
                           return std::string(info.param.name);
                         });

// Several problems: every one of them, one line each.
TEST_F(UserFlowTest, CheckReportsEveryProblem) {
  fs::remove_all(tree() + "/OS");
  fs::remove(tree() + "/IDE/Source/QXOrvD/QXOrvD.pas");
  fs::remove(Program() + "/QXRCD10.DLL");
  const test_support::PipedResult result = Run({tree(), "--check"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err,
            "marbuild: " + tree() +
                "/IDE/Source/QXOrvD/QXOrvD.pas: missing: the IDE library, built as QXOrvD.DLL\n"
                "marbuild: " +
                tree() + "/OS/: missing folder: receives the compiled units in OS/OS2/Lib/\n" +
                "marbuild: " + Program() +
                "/QXRCD10.DLL: missing: the resource compiler library, loaded from marbuild's "
                "folder\n");
}

// A folder the build makes, cleans or copies into, or one above it in the
// tree, that is a link to a folder outside: the build does not start, and
// neither the tree nor the folder outside changes, in a whole build and in
// an incremental one.
class LinkedBuildFolderTest : public UserFlowTest,
                              public testing::WithParamInterface<const char*> {};

TEST_P(LinkedBuildFolderTest, StopsTheBuildBeforeItTouchesAnything) {
  const std::string folder = GetParam();
  const std::string outside = temp_.Sub("outside");
  WriteFile(outside + "/Writable.KPU", "outside unit");
  WriteFile(outside + "/notes.txt", "outside notes");
  WriteFile(outside + "/ReadOnly.txt", "outside read-only");
  chmod((outside + "/ReadOnly.txt").c_str(), 0444);
  WriteFile(outside + "/sub/deep.txt", "outside deep");
  test_support::MakeDirs(fs::path(tree() + "/" + folder).parent_path().string());
  fs::create_directory_symlink(outside, tree() + "/" + folder);
  const auto outside_before = test_support::TreeSnapshot(outside);
  const auto tree_before = Contents(tree());
  for (const bool incremental : {false, true}) {
    SCOPED_TRACE(incremental ? "incremental" : "whole");
    std::vector<std::string> args = {"--no-wait", tree()};
    if (incremental) args.insert(args.begin(), "--incremental");
    const test_support::PipedResult result = Run(args);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err, "marbuild: " + tree() + "/" + folder +
                              "/: is a symbolic link: the build's folders must lie in the source "
                              "tree\n");
    EXPECT_NE(result.out.find("QXOrvel not generated"), std::string::npos) << result.out;
    EXPECT_EQ(test_support::TreeSnapshot(outside), outside_before);
    EXPECT_EQ(Contents(tree()), tree_before);
  }
  const test_support::PipedResult checked = Run({"--check", tree()});
  EXPECT_EQ(checked.exit_code, 1);
  EXPECT_EQ(checked.err, "marbuild: " + tree() + "/" + folder +
                             "/: is a symbolic link: the build's folders must lie in the source "
                             "tree\n");
}

INSTANTIATE_TEST_SUITE_P(Folders, LinkedBuildFolderTest,
                         testing::Values("Library/Output/OS2", "Library/Output", "IDE/Output",
                                         "Compiler/Output/OS2", "OS/OS2/Lib", "OS/OS2", "Bin/OS2"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           for (char& c : name) {
                             if (c == '/') c = '_';
                           }
                           return name;
                         });

// The source root itself may be a link: the user named it.
TEST_F(UserFlowTest, ASourceRootThatIsALinkBuilds) {
  const std::string minimal = temp_.Sub("minimal");
  WriteMinimalTree(minimal);
  fs::create_directory_symlink(minimal, temp_.Sub("root_link"));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--check", temp_.Sub("root_link")},
        std::vector<std::string>{"--no-wait", temp_.Sub("root_link")}}) {
    const test_support::PipedResult result = Run(args);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.err, "");
  }
  EXPECT_TRUE(IsElfFile(minimal + "/Bin/OS2/QXOrvel.EXE"));
}

// A warning of fpc, listed with --warnings in the form of the error lines:
// a file an editor can open, at the line fpc named. The log keeps its record.
TEST_F(UserFlowTest, WarningsNameTheFileAndLine) {
  const std::string unit = tree() + "/Library/Source/Internet/KpInet.pas";
  std::string text = ReadFile(unit);
  const std::string function = "function NoResult: Integer;\nbegin\nend;\n";
  text.insert(text.find("implementation") + std::string("implementation\n").size(), function);
  WriteFile(unit, text);
  // fpc names the line of the function's "begin".
  const std::string before = text.substr(0, text.find(function) + function.find("begin"));
  const int line = 1 + static_cast<int>(std::count(before.begin(), before.end(), '\n'));

  const test_support::PipedResult result = Run({tree(), "--warnings"});

  EXPECT_EQ(result.exit_code, 0);
  const std::string prefix = unit + ":" + std::to_string(line) + ":";
  EXPECT_EQ(result.err.rfind(prefix, 0), 0u) << result.err;
  EXPECT_NE(
      result.err.find(": warning: Function result variable does not seem to be initialized\n"),
      std::string::npos)
      << result.err;
  EXPECT_NE(
      result.err.find("marbuild: 1 warning (see the build log " + Program() + "/MARBUILD.LOG)\n"),
      std::string::npos);
  EXPECT_EQ(result.err.find("Hint"), std::string::npos);  // hints and notes stay in the log
  EXPECT_EQ(result.err.find("Note"), std::string::npos);
  const std::string log = Log();
  bool warning_record = false;
  for (const std::string& record : LogTexts(log)) {
    if (record.rfind("Warning at [" + std::to_string(line) + ",", 0) == 0 &&
        record.find("] in KpInet.pas  \"Function result variable") != std::string::npos) {
      warning_record = true;
    }
  }
  EXPECT_TRUE(warning_record) << log;

  // Without the option the warning is only counted.
  const test_support::PipedResult counted = Run({tree()});
  EXPECT_EQ(counted.err,
            "marbuild: 1 warning (see the build log " + Program() + "/MARBUILD.LOG)\n");
}

// One information record per compile with the whole fpc command line, whose
// folders explain where fpc looked for units.
TEST_F(UserFlowTest, LogHoldsTheFpcCommandLineOfEachCompile) {
  const test_support::PipedResult result = Run({tree()});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  int compiles = 0;
  std::vector<std::string> command_lines;
  for (const std::string& record : LogTexts(Log())) {
    if (record.rfind("InvokeKPC:", 0) == 0) ++compiles;
    if (record.rfind("fpc command line: ", 0) == 0) command_lines.push_back(record);
  }
  EXPECT_EQ(compiles, 18);
  ASSERT_EQ(command_lines.size(), 18u);
  const std::string& make_db = command_lines[3];
  EXPECT_NE(make_db.find(" -n "), std::string::npos) << make_db;
  EXPECT_NE(make_db.find(" -Fu" + tree() + "/Library/Source/DB/MySQL/"), std::string::npos)
      << make_db;
  EXPECT_NE(make_db.find(" -FU" + tree() + "/Library/Output/OS2/"), std::string::npos) << make_db;
  EXPECT_EQ(make_db.substr(make_db.size() - 10), "MakeDB.pas");
}

TEST_F(UserFlowTest, MissingSourceAndMissingFpcAreSaidPlainly) {
  fs::remove(tree() + "/Library/Source/MakeDB.pas");
  const test_support::PipedResult no_source = Run({tree()});
  EXPECT_EQ(no_source.exit_code, 1);
  const std::string source = tree() + "/Library/Source/MakeDB";
  // The first reason; the groups that use its units fail after it.
  EXPECT_EQ(
      no_source.err.substr(0, no_source.err.find('\n') + 1),
      "marbuild: Compile " + source + ": no source " + source + ".pas or " + source + ".pp\n");

  CopyTree(SampleTreeDir(), tree());
  const test_support::PipedResult no_fpc = Run({tree()}, {{"PATH", "/nowhere:/neither"}});
  EXPECT_EQ(no_fpc.exit_code, 1);
  // Said once, though every group of the step met it.
  EXPECT_EQ(no_fpc.err,
            "marbuild: fatal error: Free Pascal compiler not found: fpc in PATH "
            "/nowhere:/neither\n");
}

// The marbuild that the build leaves in its bin folder builds, with the
// libraries linked beside it, and keeps its log there.
TEST_F(UserFlowTest, MarbuildOfTheBuildFolderBuilds) {
  const std::string bin = fs::path(test_support::kMarbuildPath).parent_path().string();
  for (const char* name : {"QXKPD10.DLL", "QXRCD10.DLL", "KPDLL25.DLL", "KPDLL30.DLL"}) {
    EXPECT_TRUE(fs::exists(bin + "/" + name)) << name;
  }
  const std::string copy = temp_.Sub("samples-copy");
  CopyTree(SampleTreeDir(), copy);
  test_support::PipedOptions options;
  options.hold_stdin_open = true;
  options.timeout_seconds = 120;
  const test_support::PipedResult result = test_support::RunPiped(
      {test_support::kMarbuildPath, "samples-copy"}, "", {}, temp_.path(), options);
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(IsElfFile(copy + "/Bin/OS2/QXOrvel.EXE"));
  const std::string log = ReadFile(bin + "/MARBUILD.LOG");
  EXPECT_TRUE(LogHasRecord(log, "Log gestartet: " + bin + "/MARBUILD.LOG")) << log;
  EXPECT_TRUE(LogHasRecord(log, "Copy QXOrvel in to BIN-Dir"));
}

// An installed marbuild run by a user who may not write in its folder: the
// log goes to the user's state folder, and standard error says so once.
class UnwritableProgramFolderTest : public UserFlowTest {
 protected:
  static constexpr int kUser = 65534;  // nobody

  void SetUp() override {
    UserFlowTest::SetUp();
    if (IsSkipped()) return;
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run marbuild as another user";
    // The user may enter the temporary folder and build the tree, and has a
    // home of its own; the program folder stays root's.
    ASSERT_EQ(chmod(temp_.path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(Program().c_str(), 0755), 0);
    test_support::MakeDirs(Home());
    for (const std::string& dir : {tree(), Home()}) {
      for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        ASSERT_EQ(lchown(entry.path().c_str(), kUser, kUser), 0);
      }
      ASSERT_EQ(chown(dir.c_str(), kUser, kUser), 0);
    }
  }
  std::string Home() const { return temp_.Sub("home"); }
  test_support::PipedResult RunAsUser(const std::vector<std::string>& args,
                                      std::map<std::string, std::string> env) {
    env["HOME"] = Home();
    test_support::PipedOptions options;
    options.run_as_uid = kUser;
    options.run_as_gid = kUser;
    return Run(args, env, options);
  }
};

TEST_F(UnwritableProgramFolderTest, LogGoesToTheStateFolder) {
  const test_support::PipedResult result = RunAsUser({tree()}, {{"XDG_STATE_HOME", ""}});

  EXPECT_EQ(result.exit_code, 0) << result.err;
  const std::string log = Home() + "/.local/state/qxorvel/MARBUILD.LOG";
  EXPECT_EQ(result.err,
            "marbuild: the build log is " + log + ": no file can be made in " + Program() + "/\n");
  EXPECT_FALSE(FileExists(Program() + "/MARBUILD.LOG"));
  const std::string text = ReadFile(log);
  EXPECT_TRUE(LogHasRecord(text, "Log gestartet: " + log)) << text;
  EXPECT_TRUE(LogHasRecord(text, "Log gestoppt: " + log));
  EXPECT_TRUE(LogHasRecord(text, "Copy QXOrvel in to BIN-Dir"));

  // --check agrees that the log has a place.
  EXPECT_EQ(RunAsUser({"--check", tree()}, {}).exit_code, 0);
}

TEST_F(UnwritableProgramFolderTest, XdgStateHomeAndLogOptionAreTaken) {
  const std::string state = temp_.Sub("home/state");
  const test_support::PipedResult result = RunAsUser({tree()}, {{"XDG_STATE_HOME", state}});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_TRUE(
      LogHasRecord(ReadFile(state + "/qxorvel/MARBUILD.LOG"), "Copy QXOrvel in to BIN-Dir"));

  // --log wins, and then nothing is said about the place.
  const std::string own = Home() + "/own.log";
  const test_support::PipedResult logged = RunAsUser({tree(), "--log", own}, {});
  EXPECT_EQ(logged.exit_code, 0);
  EXPECT_EQ(logged.err, "");
  EXPECT_TRUE(LogHasRecord(ReadFile(own), "Copy QXOrvel in to BIN-Dir"));
}

// Where the state folder cannot be made either, not one record is kept:
// that is said, and the build goes on.
TEST_F(UnwritableProgramFolderTest, NoPlaceAtAllIsSaid) {
  ASSERT_EQ(chown(Home().c_str(), 0, 0), 0);
  const test_support::PipedResult result = RunAsUser({tree()}, {});
  EXPECT_EQ(result.exit_code, 0);
  const std::string log = Home() + "/.local/state/qxorvel/MARBUILD.LOG";
  EXPECT_EQ(result.err.rfind("marbuild: the build log " + log + " could not be written: ", 0), 0u)
      << result.err;
  EXPECT_TRUE(IsElfFile(tree() + "/Bin/OS2/QXOrvel.EXE"));
}

}  // namespace
}  // namespace sample_build_test
