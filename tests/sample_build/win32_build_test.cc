// Win32 builds of the bundled sample tree by the real marbuild with the real
// compiler libraries and the cross toolchain of the build tree (make
// toolchain): Windows programs and libraries, run under Wine where it is
// installed, and the errors of a unit that only the Win32 build compiles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "sample_tree.h"
#include "support/files.h"
#include "support/pty_run.h"
#include "support/temp_dir.h"
#include "support/vt_screen.h"
#include "support/windows_programs.h"

namespace sample_build_test {
namespace {

using test_support::FileExists;
using test_support::ReadFile;
using test_support::WriteFile;

// The Windows API part of the sample runtime, compiled in Win32 builds only.
constexpr char kWin32Unit[] = "/Library/Source/RTL/WIN32/KpWinCon.pas";

class Win32BuildTest : public SampleTreeTest<> {
 protected:
  void SetUp() override {
    SampleTreeTest::SetUp();
    if (IsSkipped()) return;
    const std::string missing = test_support::Win32ToolchainMissing();
    if (!missing.empty()) GTEST_SKIP() << missing;
  }

  std::string bin() const { return tree() + "/Bin/WIN32"; }

  // Runs the build on a terminal, Enter typed ahead, and keeps the page.
  test_support::PtyResult Build(const std::string& target = "-Win32",
                                const std::map<std::string, std::string>& env = {}) {
    const test_support::PtyResult result =
        test_support::RunOnPty({marbuild_, tree(), target}, "\n", env, "");
    EXPECT_FALSE(result.timed_out);
    screen_ = test_support::VtScreen();
    screen_.Feed(result.output);
    return result;
  }
  std::string Row(int row) const { return screen_.Row(row); }

  test_support::VtScreen screen_;
};

// The names of the exports of a PE DLL, read from its export directory.
std::vector<std::string> PeExports(const std::string& path) {
  const std::string bytes = ReadFile(path);
  auto word = [&](std::size_t at, int size) {
    uint32_t value = 0;
    if (at + size > bytes.size()) return value;
    for (int i = size - 1; i >= 0; --i) {
      value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
  };
  const std::size_t pe = word(0x3c, 4);
  const std::size_t sections = word(pe + 6, 2);
  const std::size_t optional = pe + 24;
  const std::size_t table = optional + word(pe + 20, 2);
  // The file offset of a relative virtual address, through the section table.
  auto offset = [&](uint32_t rva) -> std::size_t {
    for (std::size_t i = 0; i < sections; ++i) {
      const std::size_t entry = table + i * 40;
      const uint32_t start = word(entry + 12, 4);
      const uint32_t size = std::max(word(entry + 8, 4), word(entry + 16, 4));
      if (rva >= start && rva < start + size) return rva - start + word(entry + 20, 4);
    }
    return bytes.size();
  };
  std::vector<std::string> names;
  const uint32_t directory = word(optional + 96, 4);  // data directory 0: exports
  if (directory == 0) return names;
  const std::size_t exports = offset(directory);
  const uint32_t count = word(exports + 24, 4);
  const std::size_t name_table = offset(word(exports + 32, 4));
  for (uint32_t i = 0; i < count && i < 1000; ++i) {
    const std::size_t name = offset(word(name_table + 4 * i, 4));
    if (name >= bytes.size()) break;
    names.push_back(bytes.substr(name, bytes.find('\0', name) - name));
  }
  return names;
}

TEST_F(Win32BuildTest, GivesWindowsProgramsAndLibraries) {
  const test_support::PtyResult result = Build();

  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_EQ(Row(6), "");
  EXPECT_EQ(Row(10), "All Compile");
  EXPECT_EQ(Row(11), "QXOrvel generated");
  // No warning either: fpc is given no switch that does not fit Windows.
  EXPECT_EQ(result.output.find("marbuild: "), std::string::npos) << result.output;
  const std::vector<std::string> expected = {
      "KPDLL25.DLL",  "KPDLL30.DLL", "QXHLPC10.EXE", "QXHLPD10.DLL", "QXKPC10.EXE", "QXKPD10.DLL",
      "QXKPDB10.DLL", "QXORVD.DLL",  "QXORVEL.EXE",  "QXRCC10.EXE",  "QXRCD10.DLL"};
  EXPECT_EQ(NamesInCapitals(bin()), expected);
  const struct {
    const char* name;
    const char* kind;
    std::vector<std::string> exports;
  } files[] = {
      {"QXHLPC10.exe", "console program", {}},
      {"QXRCC10.exe", "console program", {}},
      {"QXKPC10.exe", "console program", {}},
      {"QXOrvel.EXE", "console program", {}},
      {"QXKPD10.dll", "DLL", {"KpdVersion", "QXKPD10Banner"}},
      {"QXHLPD10.dll", "DLL", {}},
      {"QXRCD10.dll", "DLL", {}},
      {"QXKPDB10.DLL", "DLL", {}},
      {"QXOrvD.DLL", "DLL", {"OrvDTitle", "OrvDVersion"}},
  };
  for (const auto& file : files) {
    const std::string path = bin() + "/" + file.name;
    EXPECT_EQ(test_support::PeKind(path), file.kind) << file.name;
    if (std::string(file.kind) == "DLL") {
      std::vector<std::string> exports = PeExports(path);
      EXPECT_FALSE(exports.empty()) << file.name;
      for (const std::string& name : file.exports) {
        EXPECT_NE(std::find(exports.begin(), exports.end(), name), exports.end())
            << file.name << " exports no " << name;
      }
    }
  }
  // The runtime files are copied from the program folder as they are.
  for (const char* name : {"KPDLL25.DLL", "KPDLL30.DLL"}) {
    EXPECT_EQ(ReadFile(bin() + "/" + name), ReadFile(temp_.Sub("program") + "/" + name)) << name;
  }
  EXPECT_TRUE(FileExists(tree() + "/OS/WIN32/Lib/KpSystem.KPW"));
  EXPECT_TRUE(FileExists(tree() + "/OS/WIN32/Lib/KpWinCon.KPW"));
}

TEST_F(Win32BuildTest, TheIdeRunsUnderWineAndTellsWhatWindowsSays) {
  ASSERT_EQ(Build().exit_code, 0);
  const std::string wine = test_support::WineMissing();
  if (!wine.empty()) GTEST_SKIP() << wine;

  const test_support::PipedResult run =
      test_support::RunUnderWine("QXOrvel.EXE", temp_.Sub("wine"), bin());

  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  for (const char* line : {"              QXOrvel 1.0\n", "[MESSAGEBOX: Welcome]\n",
                           "  QXOrvel runtime 2.5 for Win32\n", "Windowed application\n"}) {
    EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
  }
  // Written through the console API after what WriteLn wrote.
  const std::regex windows(
      "Windowed application\nRunning on Windows [0-9]+\\.[0-9]+ \\(build [0-9]+\\), "
      "(console code page [0-9]+|no console)\n$");
  EXPECT_TRUE(std::regex_search(run.out, windows)) << run.out;

  const test_support::PipedResult compiler =
      test_support::RunUnderWine("QXKPC10.exe", temp_.Sub("wine"), bin());
  EXPECT_EQ(compiler.exit_code, 0) << compiler.out << compiler.err;
  EXPECT_NE(compiler.out.find("QXKPC10 1.0 for Win32"), std::string::npos) << compiler.out;
}

// An error in a unit that only the Win32 build compiles shows on row 6 and
// on standard error with its real place; the OS/2 build of the same tree is
// untouched by it.
TEST_F(Win32BuildTest, AnErrorInAWin32OnlyUnitShowsWithItsPlace) {
  const std::string unit = tree() + kWin32Unit;
  std::string text = ReadFile(unit);
  const std::string call = "  CodePage := GetConsoleOutputCP;";
  const std::size_t at = text.find(call);
  ASSERT_NE(at, std::string::npos);
  text.replace(at, call.size(), "  CodePage := GetConsoleOutputPage;");
  WriteFile(unit, text);
  int line = 1;
  for (std::size_t i = 0; i < at; ++i) line += text[i] == '\n';

  const test_support::PtyResult result = Build();

  const std::string expected = "Error at [" + std::to_string(line) +
                               ",15] in KpWinCon.pas  \"Identifier not found "
                               "\"GetConsoleOutputPage\"\"";
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(Row(6), expected);
  EXPECT_EQ(Row(11), "QXOrvel not generated");
  EXPECT_TRUE(LogHasRecord(Log(), expected)) << Log();
  const std::size_t verdict = result.output.find("QXOrvel not generated");
  ASSERT_NE(verdict, std::string::npos);
  const std::string reason = std::filesystem::canonical(unit).string() + ":" +
                             std::to_string(line) +
                             ":15: error: Identifier not found \"GetConsoleOutputPage\"\r\n";
  EXPECT_NE(result.output.find(reason, verdict), std::string::npos) << result.output;

  EXPECT_EQ(Build("-OS2").exit_code, 0);
  EXPECT_EQ(Row(11), "QXOrvel generated");
}

// Without the toolchain a Win32 request ends with one fatal message that
// says how to make it; nothing is compiled for the wrong machine.
using NoToolchainTest = SampleTreeTest<>;

TEST_F(NoToolchainTest, Win32WithoutTheToolchainSaysHowToMakeIt) {
  const std::string empty = temp_.Sub("no-toolchain");
  test_support::MakeDirs(empty);

  const test_support::PtyResult result = test_support::RunOnPty(
      {marbuild_, tree(), "-Win32"}, "\n", {{"QXKPD_WIN32_TOOLCHAIN", empty}}, "");

  EXPECT_EQ(result.exit_code, 1);
  // Standard error has each message whole.
  const std::size_t verdict = result.output.find("QXOrvel not generated");
  ASSERT_NE(verdict, std::string::npos);
  EXPECT_NE(
      result.output.find("/Library/Source/MakeRTL.pas:0:0: fatal error: the Win32 cross compiler "
                         "for Free Pascal ",
                         verdict),
      std::string::npos)
      << result.output;
  EXPECT_NE(result.output.find("is not in " + empty + "/", verdict), std::string::npos)
      << result.output;
  EXPECT_NE(result.output.find(": run scripts/win32_toolchain.sh " + empty + "\r\n", verdict),
            std::string::npos)
      << result.output;
  for (const std::string& name : test_support::ListDir(tree() + "/Library/Output/WIN32")) {
    EXPECT_EQ(name.find(".ppu"), std::string::npos) << name;
    EXPECT_EQ(name.find(".o"), std::string::npos) << name;
  }
  // One fatal message for each request, and nothing else from the library.
  const std::vector<std::string> texts = LogTexts(Log());
  int requests = 0;
  int fatal = 0;
  for (const std::string& text : texts) {
    requests += text.rfind("InvokeKPC:", 0) == 0;
    if (text.find(" in ") != std::string::npos && text.find("Error at [") != std::string::npos) {
      ++fatal;
      EXPECT_NE(text.find("the Win32 cross compiler for Free Pascal "), std::string::npos) << text;
    }
  }
  EXPECT_EQ(requests, 9);
  EXPECT_EQ(fatal, requests);
  // The build stops after the library groups.
  EXPECT_FALSE(LogHasRecord(Log(), "Compile CompilerPas-Files"));
}

}  // namespace
}  // namespace sample_build_test
