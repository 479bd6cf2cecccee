// The Debian package of make package, unpacked with dpkg-deb into a temporary
// root: its control fields, its layout, and the packaged programs at work on
// copies of the packaged samples.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "sample_tree.h"
#include "support/files.h"
#include "support/pty_run.h"
#include "support/temp_dir.h"
#include "support/windows_programs.h"

namespace package_test {
namespace {

namespace fs = std::filesystem;
using sample_build_test::CopyTree;
using sample_build_test::IsElfFile;
using test_support::FileExists;
using test_support::PipedResult;
using test_support::ReadFile;
using test_support::RunPiped;

// Paths as the installed system sees them. They begin with a slash, so Root() can put the unpacked
// root in front by plain concatenation.
constexpr char kProgramDir[] = "/usr/lib/qxorvel";
constexpr char kSampleTree[] = "/usr/share/qxorvel/tree";
constexpr char kSampleInstallation[] = "/usr/share/qxorvel/installation";

// The one .deb that the fixture package_build left in PACKAGE_DIR, or "".
std::string PackageFile() {
  // The error_code overload turns a PACKAGE_DIR that cannot be opened into an empty range, so the
  // caller gets "" and not an exception.
  std::vector<std::string> found;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(PACKAGE_DIR, error)) {
    if (entry.path().extension() == ".deb") found.push_back(entry.path().string());
  }
  // With two packages, say one left from an earlier version, the directory order would decide
  // which one gets tested, so that case also gives "".
  return found.size() == 1 ? found.front() : std::string();
}

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// a plain char above 0x7F can have.
std::string Lower(std::string text) {
  for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return text;
}

// The entries of one section of an ini file in the layout the IDE writes
// (no comments, no blanks around "="), keys in lower case: the installer
// matches keys without regard to letter case.
std::map<std::string, std::string> SectionEntries(const std::string& text,
                                                  const std::string& section) {
  std::map<std::string, std::string> entries;
  std::istringstream lines(text);
  std::string line;
  bool inside = false;
  while (std::getline(lines, line)) {
    // getline cuts at the line feed and leaves the carriage return of a CRLF file. Kept, it would
    // make "[Name]\r" miss the section comparison and would end up in every value.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (line.front() == '[') {
      // Each header decides anew, so the next section ends the wanted one. If the section occurs
      // twice its entries are merged, and the later value of a key wins.
      inside = line == "[" + section + "]";
    } else if (inside) {
      // Splits at the first "=": "LibDir=C:\A=b" gives the key "libdir" and the value "C:\A=b",
      // its case kept. Without "=", substr up to npos takes the whole line as the key, with an
      // empty value.
      const std::size_t equals = line.find('=');
      entries[Lower(line.substr(0, equals))] =
          equals == std::string::npos ? "" : line.substr(equals + 1);
    }
  }
  return entries;
}

// Unpacks the package afresh for each test, as googletest makes a new fixture object every time;
// what one test changes cannot reach another. A skip or a fatal failure in SetUp keeps the test
// body from running.
class PackageTest : public testing::Test {
 protected:
  void SetUp() override {
    if (std::string(DPKG_DEB).empty()) {
      GTEST_SKIP() << "dpkg-deb was not found when the build was configured: the Debian package "
                      "is neither built nor checked";
    }
    package_ = PackageFile();
    ASSERT_FALSE(package_.empty())
        << "no single .deb in " << PACKAGE_DIR << "; the test package_build makes it";
    // The option -x only extracts the files: no maintainer script runs, and the dpkg database of
    // the machine stays untouched.
    const PipedResult unpack = RunPiped({DPKG_DEB, "-x", package_, root_.path()}, "", {}, "");
    ASSERT_EQ(unpack.exit_code, 0) << unpack.out << unpack.err;
  }

  // A path of the installed system, in the unpacked root.
  std::string Root(const std::string& path) const { return root_.path() + path; }

  test_support::TempDir root_;
  // Holds the copies that the packaged programs write to, apart from the unpacked package.
  test_support::TempDir work_;
  std::string package_;
};

TEST_F(PackageTest, ControlFieldsNameThePackageAndItsDependencies) {
  // Asked for several fields, dpkg-deb prints each as "Name: value"; for a single field it would
  // print the bare value, and the searches below would find no name.
  const PipedResult fields = RunPiped(
      {DPKG_DEB, "-f", package_, "Package", "Version", "Maintainer", "Depends"}, "", {}, "");
  ASSERT_EQ(fields.exit_code, 0) << fields.err;
  const std::string& out = fields.out;
  EXPECT_NE(out.find(std::string("Package: ") + PACKAGE_NAME + "\n"), std::string::npos) << out;
  EXPECT_NE(out.find(std::string("Version: ") + PACKAGE_VERSION + "\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Maintainer: "), std::string::npos) << out;
  const std::size_t depends = out.find("Depends: ");
  ASSERT_NE(depends, std::string::npos) << out;
  // The added comma closes the last entry like the others. In "Depends: fp-compiler, libc6 (>=
  // 2.3)," the searches hit " fp-compiler," and " libc6 (", while a name such as libc6-dev does
  // not pass for libc6.
  const std::string list = out.substr(depends, out.find('\n', depends) - depends) + ",";
  for (const char* package : {"fp-compiler", "fp-units-rtl", "libc6", "libstdc++6"}) {
    EXPECT_TRUE(list.find(std::string(" ") + package + ",") != std::string::npos ||
                list.find(std::string(" ") + package + " (") != std::string::npos)
        << package << " in " << list;
  }
}

TEST_F(PackageTest, LayoutOfTheUnpackedPackage) {
  const std::string program_dir = Root(kProgramDir);
  for (const char* name : {"marbuild", "kprinstaller"}) {
    const std::string program = program_dir + "/" + name;
    EXPECT_TRUE(IsElfFile(program)) << name;
    EXPECT_EQ(access(program.c_str(), X_OK), 0) << name;
    // Relative, so that the link leads to the program in this root as well.
    std::error_code error;
    // read_symlink returns the text of the link without following it. Seen from /usr/bin,
    // "../lib/qxorvel/marbuild" leads to kProgramDir.
    EXPECT_EQ(fs::read_symlink(Root("/usr/bin/") + name, error).string(),
              std::string("../lib/qxorvel/") + name)
        << name << ": " << error.message();
    // access follows the link, so a dangling one fails here even if its text is as expected.
    EXPECT_EQ(access(Root("/usr/bin/").append(name).c_str(), X_OK), 0) << name;
  }
  for (const char* name : {"QXKPD10.DLL", "QXRCD10.DLL", "KPDLL25.DLL", "KPDLL30.DLL"}) {
    EXPECT_TRUE(IsElfFile(program_dir + "/" + name)) << name;
  }
  for (const char* page : {"marbuild.1", "kprinstaller.1"}) {
    const std::string path = Root("/usr/share/man/man1/") + page;
    EXPECT_FALSE(FileExists(path)) << page << " is not compressed";
    const PipedResult text = RunPiped({"gzip", "-dc", path + ".gz"}, "", {}, "");
    EXPECT_EQ(text.exit_code, 0) << page << ": " << text.err;
    // rfind with position 0 can match only at the start, so this tests that the page begins with
    // its title macro.
    EXPECT_EQ(text.out.rfind(".TH ", 0), 0u) << page;
  }
  EXPECT_TRUE(FileExists(Root(kSampleTree) + "/Library/Source/RTL/System.pas"));
  // The sample tree must bring Bin and OS although they may be empty: marbuild makes the target
  // folders below them but fails when the parents are missing.
  EXPECT_TRUE(fs::is_directory(Root(kSampleTree) + "/Bin"));
  EXPECT_TRUE(fs::is_directory(Root(kSampleTree) + "/OS"));
  EXPECT_FALSE(FileExists(Root(kSampleTree) + "/Bin/.gitkeep"));
  EXPECT_TRUE(FileExists(Root(kSampleInstallation) + "/ORVEL.INI"));
  EXPECT_TRUE(FileExists(Root(kSampleInstallation) + "/Samples/Hello/Hello.KPR"));
  EXPECT_FALSE(FileExists(Root(kSampleInstallation) + "/.gitattributes"));
}

TEST_F(PackageTest, PackagedMarbuildBuildsACopyOfTheSampleTree) {
  // Unpacking does not install the dependencies of the package, so the compiler has to come from
  // the machine.
  if (!sample_build_test::FpcOnPath()) GTEST_SKIP() << "fpc is not installed";
  const std::string tree = work_.Sub("tree");
  // The build writes its results into the source tree itself, hence a copy.
  CopyTree(Root(kSampleTree), tree);

  // Started in the unpacked program directory, so that it loads the packaged
  // compiler libraries; the empty input ends its closing wait.
  const PipedResult build = RunPiped({Root(kProgramDir) + "/marbuild", tree}, "", {}, "");

  EXPECT_EQ(build.exit_code, 0) << build.out << build.err;
  EXPECT_NE(build.out.find("QXOrvel generated\n"), std::string::npos) << build.out;
  for (const char* name : {"QXOrvel.EXE", "QXKPC10.exe", "QXKPD10.dll", "KPDLL25.DLL"}) {
    EXPECT_TRUE(IsElfFile(tree + "/Bin/OS2/" + name)) << name;
  }
}

// The package ships the Win32 cross toolchain beside the Pascal library,
// which finds it there: a Win32 build of the packaged marbuild runs the
// packaged cross compiler (the compile's state names the compiler it ran).
TEST_F(PackageTest, PackagedMarbuildBuildsForWindowsWithTheShippedToolchain) {
  if (!sample_build_test::FpcOnPath()) GTEST_SKIP() << "fpc is not installed";
  const std::string missing = test_support::Win32ToolchainMissing();
  if (!missing.empty()) GTEST_SKIP() << missing << ": the package has none";
  const std::string toolchains = Root(kProgramDir) + "/toolchain";
  ASSERT_TRUE(fs::is_directory(toolchains));
  const std::string tree = work_.Sub("tree");
  CopyTree(Root(kSampleTree), tree);

  // The variable is passed empty so that a toolchain path set in the environment of the test run
  // does not replace the shipped one, which the state check below looks for.
  const PipedResult build = RunPiped({Root(kProgramDir) + "/marbuild", tree, "-Win32"}, "",
                                     {{"QXKPD_WIN32_TOOLCHAIN", ""}}, "");

  EXPECT_EQ(build.exit_code, 0) << build.out << build.err;
  EXPECT_EQ(test_support::PeKind(tree + "/Bin/WIN32/QXOrvel.EXE"), "console program");
  EXPECT_EQ(test_support::PeKind(tree + "/Bin/WIN32/QXKPD10.dll"), "DLL");
  const std::string state = ReadFile(tree + "/Library/Output/WIN32/.QXKPD10.state");
  // The slash ends the folder name, so a sibling whose name merely starts the same does not match.
  // A failure shows at most the first 2000 characters.
  EXPECT_NE(state.find(toolchains + "/"), std::string::npos) << state.substr(0, 2000);
}

TEST_F(PackageTest, PackagedKprinstallerPointsTheSampleProjectsAtTheSettings) {
  const std::string inst = work_.Sub("qxorvel");
  CopyTree(Root(kSampleInstallation), inst);
  std::vector<std::string> projects;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(inst + "/Samples")) {
    if (Lower(entry.path().extension().string()) == ".kpr")
      projects.push_back(entry.path().string());
  }
  // Without a project the loop below would check nothing and the test would pass.
  ASSERT_FALSE(projects.empty());

  // Without arguments the program takes both folders from standard input, a line each; the dry run
  // test passes them as arguments instead.
  const PipedResult run =
      RunPiped({Root("/usr/bin/kprinstaller")}, inst + "\n" + inst + "/Samples\n\n", {}, "");

  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("found " + inst + "/ORVEL.INI\n"), std::string::npos) << run.out;
  const std::string settings = ReadFile(inst + "/ORVEL.INI");
  // Pairs a section of ORVEL.INI with the project section that must receive its entries.
  const struct {
    const char* settings_section;
    const char* project_section;
  } sections[] = {{"Standard Directories", "Directories OS/2"},
                  {"Win32 Standard Directories", "Directories Win32"}};
  for (const std::string& project : projects) {
    SCOPED_TRACE(project);
    EXPECT_NE(run.out.find("proceeding " + project + "\n"), std::string::npos) << run.out;
    const std::string text = ReadFile(project);
    for (const auto& section : sections) {
      const std::map<std::string, std::string> standard =
          SectionEntries(settings, section.settings_section);
      const std::map<std::string, std::string> written =
          SectionEntries(text, section.project_section);
      // An empty map, from a missing or renamed section, would leave the comparison below without
      // a single entry to check.
      ASSERT_FALSE(standard.empty()) << section.settings_section;
      // Checks one direction: every entry of the settings must be in the project with the same
      // value, while the project may hold further keys.
      for (const auto& [key, value] : standard) {
        // count comes first because at throws for a missing key; this way the failure names the
        // key and the loop goes on.
        EXPECT_EQ(written.count(key) ? written.at(key) : "(missing)", value)
            << section.project_section << " " << key;
      }
      // Spelled in lower case because SectionEntries lowers the keys; "LastEditDir" would never be
      // found and the check would prove nothing.
      EXPECT_EQ(written.count("lasteditdir"), 0u) << section.project_section;
    }
  }
}

TEST_F(PackageTest, PackagedKprinstallerDryRunShowsTheChangesAndWritesNothing) {
  const std::string inst = work_.Sub("qxorvel");
  CopyTree(Root(kSampleInstallation), inst);
  // Read before the run, so that the last check can compare the whole content of the project file.
  const std::string before = ReadFile(inst + "/Samples/Hello/Hello.KPR");

  const PipedResult run =
      RunPiped({Root("/usr/bin/kprinstaller"), "--dry-run", inst, inst + "/Samples"}, "", {}, "");

  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("--- " + inst + "/Samples/Hello/Hello.KPR"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("project files would change"), std::string::npos) << run.out;
  EXPECT_EQ(ReadFile(inst + "/Samples/Hello/Hello.KPR"), before);
}

}  // namespace
}  // namespace package_test
