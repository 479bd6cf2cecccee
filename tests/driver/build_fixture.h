// A build driver on an in-memory file system, an in-memory console page, a
// fixed clock and fake compiler libraries.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "build/build_run.h"
#include "build/log.h"
#include "driver/fake_compiler_libraries.h"
#include "platform/clock.h"
#include "platform/memory_console.h"
#include "platform/memory_file_system.h"

namespace testing_support {

class FixedTestClock : public platform::Clock {
 public:
  platform::DateTime now{2026, 12, 22, 9, 5, 3, 4};
  platform::DateTime Now() override { return now; }
};

// Makes every missing directory of `path`.
void MakeDirs(platform::FileSystem& fs, const std::string& path);
// Writes a file, making its directories first.
void PutFile(platform::FileSystem& fs, const std::string& path, const std::string& contents = "x");
std::string GetFile(platform::FileSystem& fs, const std::string& path);

// The records of a log file with their timestamps removed.
std::vector<std::string> LogRecords(platform::FileSystem& fs, const std::string& path);

class BuildFixture : public ::testing::Test {
 protected:
  static constexpr const char* kProgramDir = "/prog/";
  static constexpr const char* kLogFile = "/prog/MARBUILD.LOG";

  void SetUp() override;

  // Creates the run's BuildLog in the program directory.
  void StartLog();
  // Releases it (writing its stop record).
  void StopLog();
  std::vector<std::string> Records() { return LogRecords(fs, kLogFile); }

  platform::MemoryFileSystem fs;
  platform::MemoryConsole console;
  FixedTestClock clock;
  FakeCompilerLibraries libraries;
  build::BuildRun run{fs, console};
};

}  // namespace testing_support
