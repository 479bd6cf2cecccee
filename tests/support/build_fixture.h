// A build driver on an in-memory file system, an in-memory console page, a
// fixed clock and fake compiler libraries.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "build/build_run.h"
#include "build/log.h"
#include "support/fake_compiler_libraries.h"
#include "support/files.h"
#include "support/fixed_clock.h"
#include "support/memory_console.h"
#include "support/memory_file_system.h"

namespace test_support {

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

  MemoryFileSystem fs;
  MemoryConsole console;
  FixedClock clock{platform::DateTime{2026, 12, 22, 9, 5, 3, 4}};
  FakeCompilerLibraries libraries;
  build::BuildRun run{fs, console};
};

}  // namespace test_support
