/*
 * Gives driver tests their starting state and reads files back from the in-memory file system.
 * SetUp comes first, since the log is created in the directory it makes; StartLog and StopLog then
 * bracket the part of a test that writes records.
 */
#include "support/build_fixture.h"

namespace test_support {

void PutFile(platform::FileSystem& fs, const std::string& path, const std::string& contents) {
  // The directory part keeps its slash: "/a/b.txt" makes "/a/". Without a slash, npos + 1 wraps to
  // 0 and the part is empty.
  MakeDirs(fs, path.substr(0, path.rfind('/') + 1));
  ASSERT_TRUE(fs.WriteFile(path, contents)) << path;
}

std::string GetFile(platform::FileSystem& fs, const std::string& path) {
  std::string contents;
  EXPECT_TRUE(fs.ReadFile(path, false, &contents)) << path;
  return contents;
}

std::vector<std::string> LogRecords(platform::FileSystem& fs, const std::string& path) {
  std::string contents;
  std::vector<std::string> records;
  // An unreadable log gives no records and no test failure, unlike GetFile.
  if (!fs.ReadFile(path, false, &contents)) return records;
  std::size_t start = 0;
  while (start < contents.size()) {
    std::size_t end = contents.find("\r\n", start);
    // A last record without CR LF still counts; start then passes the end and the loop stops.
    if (end == std::string::npos) end = contents.size();
    std::string record = contents.substr(start, end - start);
    const std::size_t colon = record.find(": ");
    records.push_back(colon == std::string::npos ? record : record.substr(colon + 2));
    start = end + 2;
  }
  return records;
}

void BuildFixture::SetUp() {
  run.Dirs = build::DirectoryTable{};
  run.Dirs.ProgramPath = kProgramDir;
  MakeDirs(fs, kProgramDir);
}

void BuildFixture::StartLog() {
  run.BuildLog =
      std::make_unique<build::tcLog>(std::string(kProgramDir) + "Marbuild", fs, clock, console);
}

void BuildFixture::StopLog() { run.BuildLog.reset(); }

}  // namespace test_support
