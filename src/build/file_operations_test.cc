/*
 * Runs the file operations on the fixture's file system and compares three traces they leave: the
 * log records, the console's status row and the run's Reasons. The log is started in SetUp, so a
 * test sees the records of its own actions after the start record has been taken off. Faults such
 * as a refused delete, a full disk or an interruption are set on the fakes before the call under
 * test.
 */
#include "build/file_operations.h"

#include <gtest/gtest.h>

#include "support/build_fixture.h"
#include "support/fake_interruption.h"

namespace build {
namespace {

using test_support::BuildFixture;
using test_support::GetFile;
using test_support::MakeDirs;
using test_support::PutFile;

class FileOperationsTest : public BuildFixture {
 protected:
  void SetUp() override {
    BuildFixture::SetUp();
    // The base fixture comes first; the log started here writes the start record that Actions()
    // strips.
    StartLog();
  }
  // The records after the start record.
  std::vector<std::string> Actions() {
    std::vector<std::string> records = Records();
    records.erase(records.begin());
    return records;
  }
};

TEST_F(FileOperationsTest, LogActionJoinsLabelAndTextWithAColon) {
  LogAction(run, "Copy", "a --> b");
  EXPECT_EQ(Actions(), std::vector<std::string>{"Copy:a --> b"});
}

TEST_F(FileOperationsTest, MakeDirLogsThePathUnchangedAndCreatesItWithoutTheSlash) {
  // The parent has to exist, as MakeDir creates one level.
  MakeDirs(fs, "/t");
  EXPECT_TRUE(MakeDir(run, "/t/new/", false));
  EXPECT_TRUE(fs.Exists("/t/new"));
  EXPECT_FALSE(MakeDir(run, "/t/missing/deeper/", false));  // one level only
  EXPECT_FALSE(fs.Exists("/t/missing"));
  // The failed call has its record too, and both keep the final slash that was taken off for the
  // file system.
  EXPECT_EQ(Actions(), (std::vector<std::string>{"mkDir:/t/new/", "mkDir:/t/missing/deeper/"}));
  EXPECT_EQ(console.Row(4), "");  // only copies use the status row
  // The path as logged, and the system's reason.
  EXPECT_EQ(run.Reasons, std::vector<std::string>{
                             "marbuild: mkDir /t/missing/deeper/: No such file or directory"});
}

TEST_F(FileOperationsTest, MakeDirRemovesOnlyOneTrailingSlash) {
  MakeDirs(fs, "/t/a");
  // "/t/a/" with its second slash exists as the directory /t/a.
  EXPECT_TRUE(MakeDir(run, "/t/a//", true));
  // One pop_back turns "/t/a//" into "/t/a/", and that shortened text is what DeleteDirFiles
  // receives and logs.
  EXPECT_EQ(Actions(), (std::vector<std::string>{"mkDir:/t/a//", "DelDir:/t/a/"}));
}

TEST_F(FileOperationsTest, MakeDirOnAPlainFileSucceedsAndDeletesNothing) {
  PutFile(fs, "/t/file", "data");
  // Exists() is true for a file as well, so Clean sends the file's path to DeleteDirFiles, which
  // finds nothing inside it but still logs DelDir.
  EXPECT_TRUE(MakeDir(run, "/t/file/", true));
  EXPECT_EQ(GetFile(fs, "/t/file"), "data");
  EXPECT_EQ(Actions(), (std::vector<std::string>{"mkDir:/t/file/", "DelDir:/t/file"}));
  EXPECT_TRUE(run.Reasons.empty());  // nothing failed, as far as MakeDir tells
}

TEST_F(FileOperationsTest, CleanDeletesThePlainFilesDirectlyInsideOnly) {
  PutFile(fs, "/t/out/a.kpu");
  PutFile(fs, "/t/out/.hidden");
  // A file one level down shows that neither the subdirectory nor its contents are touched.
  PutFile(fs, "/t/out/sub/kept");
  EXPECT_TRUE(MakeDir(run, "/t/out/", true));
  EXPECT_FALSE(fs.Exists("/t/out/a.kpu"));
  EXPECT_FALSE(fs.Exists("/t/out/.hidden"));
  EXPECT_TRUE(fs.Exists("/t/out/sub/kept"));
  EXPECT_TRUE(fs.Exists("/t/out"));
  EXPECT_EQ(Actions(), (std::vector<std::string>{"mkDir:/t/out/", "DelDir:/t/out"}));
}

TEST_F(FileOperationsTest, CleanOfAMissingDirectoryCreatesItWithoutDelDir) {
  MakeDirs(fs, "/t");
  EXPECT_TRUE(MakeDir(run, "/t/out/", true));
  EXPECT_TRUE(fs.Exists("/t/out"));
  // The clean step belongs to the branch for an existing directory, so a new one gets no DelDir
  // record.
  EXPECT_EQ(Actions(), std::vector<std::string>{"mkDir:/t/out/"});
}

TEST_F(FileOperationsTest, DeleteDirFilesPassesOverFilesThatCannotBeDeleted) {
  PutFile(fs, "/t/out/a");
  PutFile(fs, "/t/out/b");
  // The refused file is followed by one that can go: the refusal must not end the pass.
  fs.RefuseDelete("/t/out/a");
  DeleteDirFiles(run, "/t/out");
  EXPECT_TRUE(fs.Exists("/t/out/a"));
  EXPECT_FALSE(fs.Exists("/t/out/b"));
  EXPECT_EQ(console.Row(4), "");
  // DeleteDirFiles has no result and leaves no reason, so the refusal shows only in the file that
  // remains.
  EXPECT_TRUE(run.Reasons.empty());
}

TEST_F(FileOperationsTest, CopyFileReplacesTheTargetAndShowsTheSource) {
  PutFile(fs, "/t/src", "new");
  PutFile(fs, "/t/dst", "old");
  EXPECT_TRUE(CopyFile(run, "/t/src", "/t/dst"));
  EXPECT_EQ(GetFile(fs, "/t/dst"), "new");
  EXPECT_EQ(Actions(), std::vector<std::string>{"Copy:/t/src --> /t/dst"});
  EXPECT_EQ(console.Row(4), "Copy-File: /t/src");
  EXPECT_TRUE(run.Reasons.empty());
}

TEST_F(FileOperationsTest, CopyFileOfAMissingSourceFailsAfterItsRecordAndStatusLine) {
  PutFile(fs, "/t/dst", "old");
  EXPECT_FALSE(CopyFile(run, "/t/missing", "/t/dst"));
  EXPECT_FALSE(fs.Exists("/t/dst"));  // the old target was deleted first
  // Record and status line are written before the copy is tried, so they look the same as for a
  // copy that works.
  EXPECT_EQ(Actions(), std::vector<std::string>{"Copy:/t/missing --> /t/dst"});
  EXPECT_EQ(console.Row(4), "Copy-File: /t/missing");
  EXPECT_EQ(run.Reasons, std::vector<std::string>{
                             "marbuild: Copy /t/missing --> /t/dst: No such file or directory"});
}

TEST_F(FileOperationsTest, CopyOntoAFullDiskSaysSo) {
  PutFile(fs, "/t/src", "new data");
  // Three bytes are fewer than the eight of "new data", so the copy runs out of room.
  fs.SetDiskLimit(3);
  EXPECT_FALSE(CopyFile(run, "/t/src", "/t/dst"));
  EXPECT_EQ(run.Reasons,
            std::vector<std::string>{"marbuild: Copy /t/src --> /t/dst: No space left on device"});
}

TEST_F(FileOperationsTest, NamesLongerThan255CharactersAreActedOnWhole) {
  // "/t/" and 250 letters make 253 characters; "/target" brings the path to 260 and "/sub" to 257,
  // both past the 255 that a log record may hold.
  const std::string dir = "/t/" + std::string(250, 'd');
  MakeDirs(fs, dir);
  PutFile(fs, "/t/src", "new");
  EXPECT_TRUE(CopyFile(run, "/t/src", dir + "/target"));
  EXPECT_EQ(GetFile(fs, dir + "/target"), "new");
  EXPECT_TRUE(MakeDir(run, dir + "/sub/", false));
  EXPECT_TRUE(fs.Exists(dir + "/sub"));
  // Log records are still cut; a failure's line for standard error is not.
  for (const std::string& record : Records()) EXPECT_LE(record.size(), 255u);
  EXPECT_FALSE(CopyFile(run, "/t/missing", dir + "/other"));
  // The line must contain the long path to its last character, with the system's reason still
  // behind it.
  EXPECT_EQ(run.Reasons, std::vector<std::string>{"marbuild: Copy /t/missing --> " + dir +
                                                  "/other: No such file or directory"});
}

TEST_F(FileOperationsTest, AnInterruptedRunFailsTheCopyAndStopsTheDeletes) {
  test_support::FakeInterruption interruption;
  // The signal is set before the first operation, so the copy and the delete both meet a run that
  // is already interrupted.
  interruption.signal = SIGINT;
  run.interruption = &interruption;
  PutFile(fs, "/a", "data");
  MakeDirs(fs, "/t");
  EXPECT_FALSE(CopyFile(run, "/a", "/t/a"));
  PutFile(fs, "/d/one");
  PutFile(fs, "/d/two");
  DeleteDirFiles(run, "/d");
  EXPECT_TRUE(fs.Exists("/d/one"));
  EXPECT_TRUE(fs.Exists("/d/two"));
  // Both actions are logged although neither is carried through, because the record is written
  // before the interruption is looked at.
  EXPECT_EQ(Actions(), (std::vector<std::string>{"Copy:/a --> /t/a", "DelDir:/d"}));
}

}  // namespace
}  // namespace build
