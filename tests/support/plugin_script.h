// Writes the rules file that steers the test plug-ins (KPTEST_SCRIPT).
#pragma once

#include <string>
#include <vector>

namespace test_support {

// One rule a line, e.g. "INVOKEKPC MakeRTL message 4 12 5 /src/a.pas|bad".
// Throws std::runtime_error when the file cannot be written.
void WritePluginScript(const std::string& path, const std::vector<std::string>& lines);

}  // namespace test_support
