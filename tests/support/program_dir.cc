/*
 * Fills a directory with a copy of an executable and the files it needs beside it.
 */
#include "support/program_dir.h"

#include <filesystem>

#include "support/files.h"

namespace test_support {

std::string SetUpProgramDir(const std::string& dir, const std::string& executable,
                            const std::vector<ProgramFile>& files) {
  // "/b/prog" set up in "/t" becomes "/t/prog".
  std::string target = dir + "/" + std::filesystem::path(executable).filename().string();
  CopyFileWithMode(executable, target);
  for (const ProgramFile& file : files) CopyFileWithMode(file.source, dir + "/" + file.name);
  return target;
}

}  // namespace test_support
