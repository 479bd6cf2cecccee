#include "build/marbuild.h"

#include <gtest/gtest.h>

#include "compiler/compiler_binding.h"
#include "support/build_fixture.h"

namespace build {
namespace {

using test_support::BuildFixture;
using test_support::PutFile;

class MarbuildTest : public BuildFixture {
 protected:
  int Run(const std::vector<std::string>& args) {
    MarbuildServices services;
    services.fs = &fs;
    services.console = &console;
    services.clock = &clock;
    services.modules = &libraries;
    services.program_file = "/prog/marbuild";
    return RunMarbuild(args, services);
  }
};

TEST_F(MarbuildTest, WithoutArgumentsShowsUsageOnlyAndExitsZero) {
  console.AddInput("");
  EXPECT_EQ(Run({}), 0);
  EXPECT_EQ(console.Row(1), "QXOrvel Marbuild Version 1.0  for OS/2");
  EXPECT_EQ(console.Row(2), std::string(71, '-'));
  EXPECT_EQ(console.Row(3), "");
  EXPECT_EQ(console.Row(4), "Usage: Marbuild Source-Path [Options]");
  EXPECT_EQ(console.Row(5), "");
  EXPECT_EQ(console.Row(6), "Options are:");
  EXPECT_EQ(console.Row(7), "  -OS2    OS/2 Target (default)");
  EXPECT_EQ(console.Row(8), "  -Win32  Win32 Target");
  EXPECT_FALSE(fs.Exists(kLogFile));
  EXPECT_TRUE(libraries.loaded.empty());
}

TEST_F(MarbuildTest, InvalidOptionKeepsOnlyTheStartAndStopRecords) {
  PutFile(fs, "/src/Library/Source/RTL/System.pas");
  EXPECT_EQ(Run({"/src", "-os2x"}), 1);
  EXPECT_EQ(console.Row(10), "Error: The OS \"-OS2X\" is unknown.");
  EXPECT_EQ(console.Row(11), "QXOrvel not generated");
  EXPECT_EQ(libraries.loaded, (std::vector<std::string>{"/prog/QXKPD10.DLL", "/prog/QXRCD10.DLL"}));
  EXPECT_EQ(Records(), (std::vector<std::string>{"Log gestartet: /prog/MARBUILD.LOG",
                                                 "Log gestoppt: /prog/MARBUILD.LOG"}));
  EXPECT_EQ(libraries.freed, 2);
}

TEST_F(MarbuildTest, MissingLibraryIsReportedAndItsFirstRequestFailsInternally) {
  libraries.missing_libraries = {"QXRCD10.DLL"};
  PutFile(fs, "/prog/KPDLL25.DLL");
  PutFile(fs, "/src/Library/Source/RTL/System.pas");
  PutFile(fs, "/src/Library/Source/RC/Curs_OS2.RC");
  test_support::MakeDirs(fs, "/src/Bin/");
  test_support::MakeDirs(fs, "/src/Compiler/");
  EXPECT_EQ(Run({"/src"}), 1);
  EXPECT_NE(console.transcript().find("last:2,/prog/QXRCD10.DLL\n"), std::string::npos);
  EXPECT_EQ(console.transcript().find("last:2,/prog/QXKPD10.DLL"), std::string::npos);
  EXPECT_EQ(console.Row(11), "QXOrvel not generated");
  const std::vector<std::string> records = Records();
  EXPECT_EQ(records[records.size() - 2], "Internal Compiler Error occured.");
}

TEST_F(MarbuildTest, MissingMainEntryEndsTheProgramWithoutVerdict) {
  libraries.missing_entries = {"INVOKEKPC"};
  EXPECT_EQ(Run({"/src"}), 1);
  EXPECT_EQ(console.Row(11), "");
  EXPECT_NE(console.transcript().find("Exception occured: INVOKEKPC"), std::string::npos);
  EXPECT_NE(console.transcript().find("Program is terminated."), std::string::npos);
  EXPECT_EQ(Records(), std::vector<std::string>{"Log gestartet: /prog/MARBUILD.LOG"});
}

}  // namespace
}  // namespace build
