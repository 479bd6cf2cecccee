// The names of a folder read from the folder itself, and a case-blind search
// among them: shared by the file system and the compiler libraries.
#pragma once

#include <string>
#include <vector>

namespace platform {

// The names in `dir` ("" is the current directory) without "." and "..", in
// the order the system lists them; none when the folder cannot be read.
std::vector<std::string> ListNames(const std::string& dir);

// The first name in `dir` (in ascending byte order) equal to `name` ignoring
// ASCII case, read from the folder itself.
bool FindInFolderCaseBlind(const std::string& dir, const std::string& name, std::string* match);

}  // namespace platform
