// Sets up a program directory: a copy of an executable with the compiler
// libraries (and other files) beside it, under the names the program expects.
// The executable is copied, not linked: the program finds its directory
// through /proc/self/exe, which resolves symbolic links.
#pragma once

#include <string>
#include <vector>

namespace test_support {

struct ProgramFile {
  std::string source;  // path of the file to copy, e.g. kTestKpdPath
  std::string name;    // name in the program directory, e.g. "QXKPD10.DLL"
};

// Copies `executable` into `dir` (keeping its file name and mode) and each of
// `files` as dir/name. Returns the path of the copied executable. Throws
// std::runtime_error on failure.
std::string SetUpProgramDir(const std::string& dir, const std::string& executable,
                            const std::vector<ProgramFile>& files);

}  // namespace test_support
