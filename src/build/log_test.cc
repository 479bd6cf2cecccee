/*
 * Checks what tcLog leaves in its file, how it forms the file's name and what it remembers of lost
 * records. Tests that need the stop record put the log in an inner block, so that its destructor
 * has run before the file is read; others call Stop() or look at the log while it is open. Missing
 * directories and a disk limit in the in-memory file system stand for the write failures.
 */
#include "build/log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "support/build_fixture.h"
#include "support/fault_report.h"

namespace build {
namespace {

using test_support::BuildFixture;
using test_support::GetFile;
using test_support::LogRecords;
using test_support::PutFile;

class LogTest : public BuildFixture {};

TEST(LogTimestampTest, WritesNumbersWithoutLeadingZerosAndMillisecondsFromHundredths) {
  // Four hundredths are multiplied by ten and printed without padding, giving ".40"; 99 gives
  // ".990" and 0 gives ".0".
  EXPECT_EQ(LogTimestamp({2006, 3, 7, 9, 5, 3, 4}), "2006.3.7 9:5:3.40");
  EXPECT_EQ(LogTimestamp({2026, 12, 22, 23, 59, 58, 99}), "2026.12.22 23:59:58.990");
  EXPECT_EQ(LogTimestamp({2026, 1, 1, 0, 0, 0, 0}), "2026.1.1 0:0:0.0");
}

TEST_F(LogTest, FileNameGetsCapitalsAndOneExtension) {
  const struct {
    const char* name;
    const char* file;
  } cases[] = {
      {"/prog/marbuild", "/prog/MARBUILD.LOG"},         {"/prog/Marbuild", "/prog/MARBUILD.LOG"},
      {"/prog/build.log", "/prog/BUILD.LOG"},           {"/prog/x.logfile", "/prog/X.LOGFILE"},
      {"/Prog/Sub/marbuild", "/Prog/Sub/MARBUILD.LOG"},  // the directory keeps its spelling
  };
  // The file is there for its directory, without which the last log could not be created.
  PutFile(fs, "/Prog/Sub/keep");
  for (const auto& c : cases) {
    tcLog log(c.name, fs, clock, console);
    EXPECT_EQ(log.Filenname(), c.file) << c.name;
  }
}

TEST_F(LogTest, RecordsHaveTimestampAndCrLfAndStartAndStopRecords) {
  {
    tcLog log("/prog/marbuild", fs, clock, console);
    // The clock moves on between two records, so the stamps differ and the time is read anew for
    // the later record.
    clock.now.second = 4;
    log.WriteLine("Checke Verzeichnisse");
  }
  const std::string contents = GetFile(fs, kLogFile);
  // The whole file must be a run of records: an unpadded time stamp, text without CR or LF, then
  // CR LF.
  const std::regex records(
      R"(((\d{4}\.\d{1,2}\.\d{1,2} \d{1,2}:\d{1,2}:\d{1,2}\.\d+: )[^\r\n]*\r\n)+)");
  EXPECT_TRUE(std::regex_match(contents, records)) << contents;
  // The first 21 characters are the stamp with its colon and space, the 22nd is the L of "Log
  // gestartet".
  EXPECT_EQ(contents.substr(0, 22), "2026.12.22 9:5:3.40: L");
  EXPECT_EQ(LogRecords(fs, kLogFile),
            (std::vector<std::string>{"Log gestartet: /prog/MARBUILD.LOG", "Checke Verzeichnisse",
                                      "Log gestoppt: /prog/MARBUILD.LOG"}));
  EXPECT_EQ(console.Row(1), "");  // nothing of the log reaches the console
}

TEST_F(LogTest, RecordNeverExceeds255Characters) {
  {
    tcLog log("/prog/marbuild", fs, clock, console);
    // The stamp "2026.12.22 9:5:3.40: " takes 21 characters, so 232 of the 400 letters stay: 21 +
    // 232 + 2 for the line end makes 255.
    log.WriteLine(std::string(400, 'a'));
  }
  const std::string contents = GetFile(fs, kLogFile);
  std::size_t start = 0;
  std::size_t longest = 0;
  int records = 0;
  while (start < contents.size()) {
    // The 2 takes in the CR LF, so the length measured is that of the record as it stands in the
    // file.
    const std::size_t end = contents.find("\r\n", start) + 2;
    EXPECT_LE(end - start, 255u);
    longest = std::max(longest, end - start);
    start = end;
    ++records;
  }
  // The start record, the long one and the stop record: the long text is cut, not carried on in a
  // further record.
  EXPECT_EQ(records, 3);
  test_support::ReportFault(test_support::fault_area::kBuildLog, "a record longer than the log's",
                            "tcLog::WriteLine of 400 characters",
                            std::to_string(records) + " records in the log, the longest " +
                                std::to_string(longest) + " bytes with its CR LF");
}

TEST_F(LogTest, SwitchingRecordingOffAndOnRecordsEachSwitchInTurn) {
  {
    tcLog log("/prog/marbuild", fs, clock, console);
    log.WriteLine("before");
    // This writes its own record before recording ends, so the gap in the log is marked at both
    // ends.
    log.SetLog(false);
    log.WriteLine("lost");
    EXPECT_FALSE(log.Log());
    log.SetLog(true);
    log.WriteLine("after");
  }
  EXPECT_EQ(LogRecords(fs, kLogFile),
            (std::vector<std::string>{"Log gestartet: /prog/MARBUILD.LOG", "before",
                                      "Log: Ausgeschaltet", "Log: Eingeschaltet", "after",
                                      "Log gestoppt: /prog/MARBUILD.LOG"}));
}

TEST_F(LogTest, RecordingOffLeavesTheFileUntouched) {
  tcLog log("/prog/marbuild", fs, clock, console);
  log.SetLog(false);
  // Taken after the switch, because SetLog(false) itself appends a record.
  const std::string before = GetFile(fs, kLogFile);
  log.WriteLine("nothing");
  EXPECT_EQ(GetFile(fs, kLogFile), before);
}

TEST_F(LogTest, ScreenEchoStaysOffOnThePlainConsole) {
  tcLog log("/prog/marbuild", fs, clock, console);
  // The request is ignored: SetWriteScreen sets the echo to off whatever it is given.
  log.SetWriteScreen(true);
  EXPECT_FALSE(log.WriteScreen());
  log.WriteLine("record");
  EXPECT_EQ(console.Row(1), "");
}

TEST_F(LogTest, SecondLogOfTheSameNameReplacesTheFirst) {
  {
    tcLog first("/prog/marbuild", fs, clock, console);
    first.WriteLine("first run");
  }
  { tcLog second("/prog/marbuild", fs, clock, console); }
  // Creating the second log empties the file, so not even the first one's stop record is left.
  EXPECT_EQ(LogRecords(fs, kLogFile),
            (std::vector<std::string>{"Log gestartet: /prog/MARBUILD.LOG",
                                      "Log gestoppt: /prog/MARBUILD.LOG"}));
}

TEST_F(LogTest, NameAsGivenKeepsItsSpellingAndGetsNoExtension) {
  // Gives the file system a /work directory that can be made current.
  PutFile(fs, "/work/keep");
  fs.SetCurrentDirectory("/work");
  const struct {
    const char* name;
    const char* file;
  } cases[] = {{"build.txt", "/work/build.txt"},
               {"sub/../My.Log", "/work/My.Log"},
               {"/prog/marbuild", "/prog/marbuild"}};
  for (const auto& c : cases) {
    { tcLog log(c.name, fs, clock, console, LogName::kAsGiven); }
    EXPECT_EQ(LogRecords(fs, c.file),
              (std::vector<std::string>{"Log gestartet: " + std::string(c.file),
                                        "Log gestoppt: " + std::string(c.file)}))
        << c.name;
  }
  // The last case ends in the same directory with the name in small letters, so the file in
  // capitals must not appear.
  EXPECT_FALSE(fs.Exists(kLogFile));
}

TEST_F(LogTest, StopWritesTheStopRecordOnce) {
  {
    tcLog log("/prog/marbuild", fs, clock, console);
    log.WriteLine("record");
    log.Stop();
    log.Stop();
  }  // nor does the destructor write another
  EXPECT_EQ(LogRecords(fs, kLogFile),
            (std::vector<std::string>{"Log gestartet: /prog/MARBUILD.LOG", "record",
                                      "Log gestoppt: /prog/MARBUILD.LOG"}));
}

// A lost record is no error of the build and shows nowhere on the console;
// the log only learns why, for its owner to tell in the end.
TEST_F(LogTest, LogThatCannotBeCreatedLosesItsRecordsSilently) {
  {
    tcLog log("/missing/dir/marbuild", fs, clock, console);
    log.WriteLine("lost");
    log.Stop();
    // The reason comes from the failed creation in the constructor; the appends fail after it and
    // do not replace it.
    EXPECT_EQ(log.Loss(), "No such file or directory");
  }
  EXPECT_FALSE(fs.Exists("/missing/dir/MARBUILD.LOG"));
  EXPECT_EQ(console.Row(1), "");
}

TEST_F(LogTest, WholeLogHasNoLoss) {
  tcLog log("/prog/marbuild", fs, clock, console);
  log.WriteLine("record");
  log.Stop();
  EXPECT_EQ(log.Loss(), std::nullopt);
}

TEST_F(LogTest, FullDiskCutsTheLogAndKeepsTheFirstReason) {
  tcLog log("/prog/marbuild", fs, clock, console);
  // Set after the constructor, so the start record is already in the file and the next two records
  // find no room.
  fs.SetDiskLimit(10);
  log.WriteLine("Checke Verzeichnisse");
  log.WriteLine("mkDir:/src/Compiler/Output/");
  fs.ClearDiskLimit();
  log.WriteLine("Copy KPDLL-Files");
  log.Stop();
  // The loss stays noted although the third record and the stop record were written later.
  EXPECT_EQ(log.Loss(), "No space left on device");
  const std::string contents = GetFile(fs, kLogFile);
  EXPECT_NE(contents.find("Log gestartet"), std::string::npos);
  EXPECT_EQ(contents.find("mkDir"), std::string::npos);
  EXPECT_NE(contents.find("Copy KPDLL-Files"), std::string::npos);  // written once there was room
  EXPECT_EQ(console.Row(1), "");
  test_support::ReportFault(
      test_support::fault_area::kBuildLog,
      "a full disk under the log (injected into the in-memory file system)",
      "a disk limit of 10 bytes during two records, lifted before the third",
      "the log's loss \"" + log.Loss().value_or("none") + "\", " +
          test_support::Held(contents.find("mkDir") == std::string::npos,
                             "the record without room absent") +
          ", " +
          test_support::Held(contents.find("Copy KPDLL-Files") != std::string::npos,
                             "the later record written"));
}

TEST_F(LogTest, NameWithoutFullPathLosesEveryRecord) {
  // An empty name taken as given has no full path, so the file name stays empty and WriteLine
  // returns before it reaches the file system.
  tcLog log("", fs, clock, console, LogName::kAsGiven);
  log.WriteLine("lost");
  EXPECT_EQ(log.Filenname(), "");
  EXPECT_EQ(log.Loss(), "no full path can be formed for it");
}

}  // namespace
}  // namespace build
