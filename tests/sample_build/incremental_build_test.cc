// Incremental builds of the bundled sample tree by the real marbuild with
// the real compiler libraries: what they compile, and that they give what a
// whole build of the same tree gives.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "sample_tree.h"
#include "support/files.h"
#include "support/program_dir.h"
#include "support/pty_run.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"
#include "support/vt_screen.h"
#include "support/windows_programs.h"

namespace sample_build_test {
namespace {

namespace fs = std::filesystem;
using test_support::ReadFile;
using test_support::WriteFile;

constexpr char kIncrementalRecord[] =
    "Incremental build: the compile output folders of the last build are kept";

// The nine groups and the nine programs of the build, by their main sources.
const char* const kGroups[] = {"MakeRTL",      "MakeTP70",       "MakeKPCC",
                               "MakeDB",       "MakeCompnt",     "MakeDialog",
                               "MakeInternet", "MakeMultiMedia", "MakeRest"};
const char* const kPrograms[] = {"QXKPD10", "QXHLPD10", "QXRCD10", "QXKPC10", "QXHLPC10",
                                 "QXRCC10", "QXKPDB10", "QXOrvD",  "QXOrvel"};

// What a build gave: the unit files and the programs it copied, its page
// and exit code, and the faults in its log.
struct Outcome {
  int exit_code = -1;
  std::string row6, row10, row11;
  std::vector<std::string> faults;
  std::map<std::string, std::string> units;     // OS/OS2/Lib
  std::map<std::string, std::string> programs;  // Bin/OS2
  bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& outcome, std::ostream* out) {
  *out << "exit " << outcome.exit_code << ", row 6 \"" << outcome.row6 << "\", row 11 \""
       << outcome.row11 << "\", " << outcome.units.size() << " unit files:";
  for (const auto& [name, bytes] : outcome.units) *out << " " << name << "(" << bytes.size() << ")";
  for (const std::string& fault : outcome.faults) *out << "\n  " << fault;
}

class IncrementalBuildTest : public SampleTreeTest<> {
 protected:
  // Runs the build on a terminal, Enter typed ahead.
  Outcome Build(bool incremental, const std::vector<std::string>& target = {}) {
    std::vector<std::string> command = {marbuild_};
    if (incremental) command.push_back("--incremental");
    command.push_back(tree());
    command.insert(command.end(), target.begin(), target.end());
    const test_support::PtyResult result = test_support::RunOnPty(command, "\n", {}, "");
    EXPECT_FALSE(result.timed_out);
    test_support::VtScreen screen;
    screen.Feed(result.output);
    Outcome outcome;
    outcome.exit_code = result.exit_code;
    outcome.row6 = screen.Row(6);
    outcome.row10 = screen.Row(10);
    outcome.row11 = screen.Row(11);
    for (const std::string& text : LogTexts(Log())) {
      if (text.find("Error at [") != std::string::npos) outcome.faults.push_back(text);
    }
    const std::string folder = target.empty() ? "OS2" : "WIN32";
    outcome.units = FilesIn(tree() + "/OS/" + folder + "/Lib");
    outcome.programs = FilesIn(tree() + "/Bin/" + folder);
    return outcome;
  }

  // The modules fpc compiled in the last build: its "Compiling" lines reach
  // the log as "<file> (0)".
  std::set<std::string> Compiled() const {
    std::set<std::string> compiled;
    for (const std::string& text : LogTexts(Log())) {
      const std::size_t mark = text.rfind(".pas (0)");
      if (mark != std::string::npos && mark + 8 == text.size())
        compiled.insert(text.substr(0, mark + 4));
    }
    return compiled;
  }

  // The groups that the library found up to date in the last build.
  std::vector<std::string> UpToDate() const {
    std::vector<std::string> groups;
    for (const std::string& text : LogTexts(Log())) {
      if (text.rfind("Up to date: ", 0) == 0) groups.push_back(fs::path(text).stem().string());
    }
    return groups;
  }

  // Replaces `from` with `to` in a file of the tree, with a time 10 seconds
  // on, as an edit after the last build.
  void Change(const std::string& name, const std::string& from, const std::string& to) {
    const std::string path = tree() + "/" + name;
    std::string text = ReadFile(path);
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << name << ": " << from;
    const fs::file_time_type time = fs::last_write_time(path);
    WriteFile(path, text.replace(at, from.size(), to));
    fs::last_write_time(path, time + std::chrono::seconds(10));
  }
};

struct TargetCase {
  const char* name;
  std::vector<std::string> args;
};

void PrintTo(const TargetCase& target, std::ostream* out) { *out << target.name; }

class IncrementalTargetTest : public IncrementalBuildTest,
                              public testing::WithParamInterface<TargetCase> {
 protected:
  void SetUp() override {
    IncrementalBuildTest::SetUp();
    if (IsSkipped() || GetParam().args.empty()) return;
    const std::string missing = test_support::Win32ToolchainMissing();
    if (!missing.empty()) GTEST_SKIP() << missing;
  }
};

// The first incremental build of a clean tree is a whole build; the next one
// finds every group, program and library up to date and runs no fpc.
TEST_P(IncrementalTargetTest, ASecondBuildWithNothingChangedCompilesNextToNothing) {
  const Outcome first = Build(true, GetParam().args);
  EXPECT_EQ(first.exit_code, 0);
  EXPECT_EQ(first.row10, "All Compile");
  EXPECT_EQ(first.row11, "QXOrvel generated");
  EXPECT_TRUE(Compiled().count("KpSystem.pas") != 0);
  EXPECT_TRUE(UpToDate().empty());
  const std::vector<std::string> texts = LogTexts(Log());
  ASSERT_GE(texts.size(), 3u);
  EXPECT_EQ(texts[0].rfind("Log gestartet: ", 0), 0u);
  EXPECT_EQ(texts[1], kIncrementalRecord);
  EXPECT_EQ(texts[2], "Checke Verzeichnisse");
  EXPECT_EQ(std::count(texts.begin(), texts.end(), kIncrementalRecord), 1);

  const Outcome second = Build(true, GetParam().args);
  EXPECT_EQ(second, first);
  EXPECT_TRUE(Compiled().empty());
  std::vector<std::string> everything(std::begin(kGroups), std::end(kGroups));
  everything.insert(everything.end(), std::begin(kPrograms), std::end(kPrograms));
  EXPECT_EQ(UpToDate(), everything);
  // The other records are those of a whole build: the requests, the copies.
  const std::string log = Log();
  for (const char* record : {"Copy KPDLL-Files", "Compile CompilerPas-Files",
                             "Copy KPU-Libs in to Output-Dir", "Copy QXOrvel in to BIN-Dir"}) {
    EXPECT_TRUE(LogHasRecord(log, record)) << record;
  }
  EXPECT_TRUE(LogHasRecord(log, "InvokeKPC:" + tree() + "/Library/Source/MakeRest"));
  EXPECT_FALSE(LogHasRecord(
      log, "DelDir:" + tree() + "/Library/Output/" + (GetParam().args.empty() ? "OS2" : "WIN32")));
}

// On a clean tree an incremental build is a whole build: its log holds the
// same records, and the one that says it is incremental.
TEST_P(IncrementalTargetTest, OnACleanTreeTheLogIsThatOfAWholeBuildButForItsRecord) {
  const Outcome whole = Build(false, GetParam().args);
  ASSERT_EQ(whole.exit_code, 0);
  std::vector<std::string> whole_log = LogTexts(Log());
  fs::remove_all(tree());
  CopyTree(SampleTreeDir(), tree());
  const Outcome incremental = Build(true, GetParam().args);
  EXPECT_EQ(incremental.exit_code, whole.exit_code);
  EXPECT_EQ(incremental.row11, whole.row11);
  std::vector<std::string> incremental_log = LogTexts(Log());
  ASSERT_GE(incremental_log.size(), 2u);
  EXPECT_EQ(incremental_log[1], kIncrementalRecord);
  incremental_log.erase(incremental_log.begin() + 1);
  ASSERT_EQ(incremental_log.size(), whole_log.size());
  // fpc's "Linking" lines name the work directory, which is new each time.
  const std::regex work_dir(R"(\.qxkpd-[0-9]+-[0-9A-Za-z]{6})");
  for (std::size_t i = 0; i < whole_log.size(); ++i) {
    EXPECT_EQ(std::regex_replace(incremental_log[i], work_dir, ".qxkpd-WORK"),
              std::regex_replace(whole_log[i], work_dir, ".qxkpd-WORK"))
        << "record " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, IncrementalTargetTest,
                         testing::Values(TargetCase{"OS2", {}}, TargetCase{"Win32", {"-Win32"}}),
                         [](const testing::TestParamInfo<TargetCase>& info) {
                           return std::string(info.param.name);
                         });

// Links planted in the output folders after a build, in the place of the
// Pascal library's own entries and of unit files, lead nowhere: what they
// point at (a folder with read-only files and folders, files) comes out byte
// for byte as it was, in an incremental build and in a whole one, and the
// build gives what a whole build gives.
TEST_F(IncrementalBuildTest, LinksPlantedInTheOutputFoldersLeadNowhere) {
  const std::string outside = temp_.Sub("outside");
  for (const bool incremental : {true, false}) {
    SCOPED_TRACE(incremental ? "incremental" : "whole");
    ASSERT_EQ(Build(true).exit_code, 0);
    test_support::RemoveTree(outside);
    WriteFile(outside + "/folder/keep.txt", "kept");
    WriteFile(outside + "/folder/sub/deep.txt", "deep");
    for (const char* name : {"ppu", "o", "KPU", "state"}) {
      WriteFile(outside + "/file." + name, std::string("outside ") + name);
    }
    chmod((outside + "/folder/keep.txt").c_str(), 0444);
    chmod((outside + "/folder/sub/deep.txt").c_str(), 0444);
    chmod((outside + "/folder/sub").c_str(), 0555);
    const std::string out = tree() + "/Library/Output/OS2/";
    const std::pair<const char*, std::string> plants[] = {
        {".QXKPD10.parked", outside + "/folder"}, {".QXKPD10.state", outside + "/file.state"},
        {"KpSystem.ppu", outside + "/file.ppu"},  {"KpSystem.o", outside + "/file.o"},
        {"KpSystem.KPU", outside + "/file.KPU"},  {"KpCrt.ppu", outside + "/file.ppu"}};
    for (const auto& [name, target] : plants) {
      fs::remove_all(out + name);
      ASSERT_EQ(symlink(target.c_str(), (out + name).c_str()), 0) << name;
    }
    // A unit of a later group is parked while the first group compiles.
    fs::remove_all(tree() + "/IDE/Output/OS2/.QXKPD10.parked");
    ASSERT_EQ(symlink((outside + "/folder").c_str(),
                      (tree() + "/IDE/Output/OS2/.QXKPD10.parked").c_str()),
              0);
    const std::map<std::string, std::string> before = test_support::TreeSnapshot(outside);
    const Outcome outcome = Build(incremental);
    EXPECT_EQ(test_support::TreeSnapshot(outside), before);
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_EQ(outcome.row11, "QXOrvel generated");
    EXPECT_EQ(outcome, Build(false));
    chmod((outside + "/folder/sub").c_str(), 0755);
  }
}

// Unit files and object files of the output folders that have a second name
// outside the tree (hard links, as a copy made with `cp -al` leaves them) are
// not written through: fpc rewrites a unit's .ppu and .o in place, and what
// the other name shows stays byte for byte as it was, also after edits that
// compile those units anew.
TEST_F(IncrementalBuildTest, HardLinksInTheOutputFoldersAreNotWrittenThrough) {
  ASSERT_EQ(Build(true).exit_code, 0);
  const std::string outside = temp_.Sub("outside");
  const char* const names[] = {"Library/Output/OS2/KpSystem.ppu", "Library/Output/OS2/KpSystem.o",
                               "Library/Output/OS2/KpStrUtl.KPU", "IDE/Output/OS2/OrvVer.ppu",
                               "IDE/Output/OS2/OrvVer.o",         "IDE/Output/OS2/.QXKPD10.state"};
  int number = 0;
  for (const char* name : names) {
    const std::string copy = outside + "/" + std::to_string(++number);
    WriteFile(copy, ReadFile(tree() + "/" + name));
    ASSERT_EQ(unlink((tree() + "/" + name).c_str()), 0) << name;
    ASSERT_EQ(link(copy.c_str(), (tree() + "/" + name).c_str()), 0) << name;
  }
  const std::map<std::string, std::string> before = test_support::TreeSnapshot(outside);
  Change("Library/Source/RTL/KpSystem.pas", "implementation\n", "implementation\n\n");
  Change("IDE/Source/OrvVer.pas", "IdeVersion = '1.0';", "IdeVersion = '1.1';");
  const Outcome outcome = Build(true);
  EXPECT_EQ(test_support::TreeSnapshot(outside), before);
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(outcome.row11, "QXOrvel generated");
  EXPECT_TRUE(Compiled().count("KpSystem.pas") != 0);
  EXPECT_EQ(outcome, Build(false));
}

class ChangedTreeTest;

// A change made to the tree after an incremental build.
struct ChangeCase {
  const char* name;
  std::function<void(ChangedTreeTest&)> before;  // before the first build, when set
  std::function<void(ChangedTreeTest&)> change;
  bool generated;
  std::vector<std::string> compiled;      // among what the incremental build compiled
  std::vector<std::string> not_compiled;  // not among it
  const char* ide_says;                   // in what the built IDE prints; empty: not run
};

void PrintTo(const ChangeCase& c, std::ostream* out) { *out << c.name; }

class ChangedTreeTest : public IncrementalBuildTest,
                        public testing::WithParamInterface<ChangeCase> {
 public:
  using IncrementalBuildTest::Change;
  using IncrementalBuildTest::tree;
  // Rewrites a file of the tree in place with its time kept, as damage or
  // an edit that leaves no trace in the file's time.
  void Rewrite(const std::string& name, const std::string& text) {
    const std::string path = tree() + "/" + name;
    const fs::file_time_type time = fs::last_write_time(path);
    WriteFile(path, text);
    fs::last_write_time(path, time);
  }
};

// The incremental build of the changed tree gives the unit files, programs,
// page and faults of a whole build of the same tree, which runs after it.
TEST_P(ChangedTreeTest, GivesWhatAWholeBuildOfTheChangedTreeGives) {
  const ChangeCase& c = GetParam();
  if (c.before) c.before(*this);
  ASSERT_EQ(Build(true).exit_code, 0);
  c.change(*this);

  const Outcome incremental = Build(true);
  EXPECT_EQ(incremental.exit_code, c.generated ? 0 : 1);
  EXPECT_EQ(incremental.row11, c.generated ? "QXOrvel generated" : "QXOrvel not generated");
  const std::set<std::string> compiled = Compiled();
  for (const std::string& name : c.compiled) EXPECT_EQ(compiled.count(name), 1u) << name;
  for (const std::string& name : c.not_compiled) EXPECT_EQ(compiled.count(name), 0u) << name;
  if (*c.ide_says != '\0') {
    const std::string bin = tree() + "/Bin/OS2";
    const test_support::PipedResult run =
        test_support::RunPiped({bin + "/QXOrvel.EXE"}, "", {}, bin);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_NE(run.out.find(c.ide_says), std::string::npos) << run.out;
  }

  const Outcome whole = Build(false);
  EXPECT_FALSE(LogHasRecord(Log(), kIncrementalRecord));
  EXPECT_EQ(incremental, whole);
}

const ChangeCase kChanges[] = {
    {"ConstantOfARuntimeUnit",
     [](ChangedTreeTest& t) {
       const std::string unit = t.tree() + "/Library/Source/RTL/OS2/KpOSApi.pas";
       std::string text = ReadFile(unit);
       text.replace(text.find("implementation\n"), 15,
                    "implementation\n\nconst\n  TargetText = 'OS/2';\n");
       text.replace(text.find("TargetName := 'OS/2';"), 21, "TargetName := TargetText;");
       WriteFile(unit, text);
     },
     [](ChangedTreeTest& t) {
       t.Change("Library/Source/RTL/OS2/KpOSApi.pas", "TargetText = 'OS/2';",
                "TargetText = 'OS/2 Warp';");
     },
     true,
     {"MakeRTL.pas", "KpOSApi.pas", "QXOrvel.pas"},
     {"KpSystem.pas", "KpStrUtl.pas", "KpShare.pas", "MakeTP70.pas"},
     "QXOrvel runtime 2.5 for OS/2 Warp"},
    // System.pas is included in the interface of KpSystem: what uses it
    // compiles again, down to the compilers' shared unit.
    {"IncludeFile",
     nullptr,
     [](ChangedTreeTest& t) {
       t.Change("Library/Source/RTL/System.pas", "KpRuntimeMinor = 5;", "KpRuntimeMinor = 7;");
     },
     true,
     {"KpSystem.pas", "KpShare.pas", "QXOrvel.pas"},
     {"KpStrUtl.pas", "KpOSApi.pas"},
     "QXOrvel runtime 2.7 for OS/2"},
    {"InterfaceOfAUnitOthersUse",
     nullptr,
     [](ChangedTreeTest& t) {
       t.Change("Library/Source/Compnt/KpCompnt.pas", "  KpStrUtl;\n",
                "  KpStrUtl;\n\nconst\n  KpCompntLevel = 2;\n");
     },
     true,
     {"KpCompnt.pas", "KpDialog.pas"},
     {"KpSystem.pas", "KpStrUtl.pas"},
     "[MESSAGEBOX: Welcome]"},
    {"OptionsFileOfAGroup",
     nullptr,
     [](ChangedTreeTest& t) {
       WriteFile(t.tree() + "/Library/Source/MakeTP70.fpcopt", "-dKP_TP70\n");
     },
     true,
     {"MakeTP70.pas", "KpCrt.pas"},
     {"KpSystem.pas"},
     ""},
    // KpCompnt, KpDialog and the IDE still use it.
    {"RemovedUnit",
     nullptr,
     [](ChangedTreeTest& t) { unlink((t.tree() + "/Library/Source/RTL/KpStrUtl.pas").c_str()); },
     false,
     {"MakeRTL.pas"},
     {},
     ""},
    {"UnitNoGroupUses",
     nullptr,
     [](ChangedTreeTest& t) { t.Change("Library/Source/MakeDB.pas", "KpDB, KpMySQL;", "KpDB;"); },
     true,
     {"MakeDB.pas"},
     {"KpMySQL.pas"},
     ""},
    // A group may only use the groups before it: in a whole build the unit
    // of the later group is not there yet.
    {"UnitOfALaterGroup",
     nullptr,
     [](ChangedTreeTest& t) {
       t.Change("Library/Source/DB/KpDB.pas", "implementation\n",
                "implementation\n\nuses KpCompnt;\n");
     },
     false,
     {"KpDB.pas"},
     {},
     ""},
    // The IDE's library links the unit compiled anew, not its old object file.
    {"VersionOfTheIde",
     nullptr,
     [](ChangedTreeTest& t) {
       t.Change("IDE/Source/OrvVer.pas", "IdeVersion = '1.0';", "IdeVersion = '7.7';");
     },
     true,
     {"OrvVer.pas", "QXOrvD.pas", "QXOrvel.pas"},
     {"KpSystem.pas"},
     "QXOrvel 7.7"},
    // Output files damaged since the last build are compiled anew.
    {"DeletedObjectFile",
     nullptr,
     [](ChangedTreeTest& t) { unlink((t.tree() + "/Library/Output/OS2/KpCrt.o").c_str()); },
     true,
     {"KpCrt.pas"},
     {"KpSystem.pas"},
     "[MESSAGEBOX: Welcome]"},
    {"ZeroedObjectFile",
     nullptr,
     [](ChangedTreeTest& t) { t.Rewrite("Library/Output/OS2/KpDos.o", ""); },
     true,
     {"KpDos.pas"},
     {"KpSystem.pas"},
     ""},
    {"OverwrittenUnitFile",
     nullptr,
     [](ChangedTreeTest& t) {
       std::string ppu = ReadFile(t.tree() + "/Library/Output/OS2/KpCompnt.ppu");
       ppu.replace(100, 16, "0123456789abcdef");
       t.Rewrite("Library/Output/OS2/KpCompnt.ppu", ppu);
     },
     true,
     {"KpCompnt.pas"},
     {"KpSystem.pas"},
     "[MESSAGEBOX: Welcome]"},
    {"UnitFileOfAnotherUnit",
     nullptr,
     [](ChangedTreeTest& t) {
       t.Rewrite("Library/Output/OS2/KpInet.ppu",
                 ReadFile(t.tree() + "/Library/Output/OS2/KpDB.ppu"));
     },
     true,
     {"KpInet.pas"},
     {"KpSystem.pas"},
     ""},
    // An edited copy is not copied on: it is made again from its .ppu.
    {"EditedCopy",
     nullptr,
     [](ChangedTreeTest& t) {
       t.Rewrite("Library/Output/OS2/KpMedia.KPU",
                 ReadFile(t.tree() + "/Library/Output/OS2/KpMedia.KPU") + "edited");
     },
     true,
     {"MakeMultiMedia.pas"},
     {"KpMedia.pas", "QXOrvel.pas"},
     ""},
    // Contents of the same size whose old time is put back: fpc cannot tell,
    // so the group compiles from scratch.
    {"TimePutBack",
     nullptr,
     [](ChangedTreeTest& t) {
       const std::string unit = t.tree() + "/Library/Source/RTL/OS2/KpOSApi.pas";
       std::string text = ReadFile(unit);
       text.replace(text.find("TargetName := 'OS/2';"), 21, "TargetName := 'OS/9';");
       t.Rewrite("Library/Source/RTL/OS2/KpOSApi.pas", text);
     },
     true,
     {"KpOSApi.pas", "KpSystem.pas", "QXOrvel.pas"},
     {"MakeTP70.pas"},
     "for OS/9"},
};

// The Win32 build with the cross toolchain: a changed Win32-only unit and a
// new options file of a group compile what depends on them, and the result
// is that of a whole build; the IDE shows the change under Wine.
TEST_F(IncrementalBuildTest, Win32ChangesCompileWhatDependsOnThem) {
  const std::string missing = test_support::Win32ToolchainMissing();
  if (!missing.empty()) GTEST_SKIP() << missing;
  const std::vector<std::string> win32 = {"-Win32"};
  ASSERT_EQ(Build(true, win32).exit_code, 0);
  Change("Library/Source/RTL/WIN32/KpWinCon.pas", "' (build '", "' (build no. '");
  WriteFile(tree() + "/Library/Source/MakeTP70.fpcopt", "-dKP_TP70\n");

  const Outcome incremental = Build(true, win32);

  EXPECT_EQ(incremental.exit_code, 0);
  EXPECT_EQ(incremental.row11, "QXOrvel generated");
  const std::set<std::string> compiled = Compiled();
  for (const char* name :
       {"KpWinCon.pas", "MakeRTL.pas", "MakeTP70.pas", "KpCrt.pas", "QXOrvel.pas"}) {
    EXPECT_EQ(compiled.count(name), 1u) << name;
  }
  for (const char* name : {"KpSystem.pas", "KpStrUtl.pas", "KpOSApi.pas", "KpShare.pas"}) {
    EXPECT_EQ(compiled.count(name), 0u) << name;
  }
  if (test_support::WineMissing().empty()) {
    const std::string bin = tree() + "/Bin/WIN32";
    const test_support::PipedResult run =
        test_support::RunUnderWine("QXOrvel.EXE", temp_.Sub("wine"), bin);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_NE(run.out.find("(build no. "), std::string::npos) << run.out;
  }

  const Outcome whole = Build(false, win32);
  EXPECT_EQ(incremental, whole);
}

INSTANTIATE_TEST_SUITE_P(Changes, ChangedTreeTest, testing::ValuesIn(kChanges),
                         [](const testing::TestParamInfo<ChangeCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace sample_build_test
