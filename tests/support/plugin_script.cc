/*
 * Replaces a script file with the given lines, each ended by a newline.
 */
#include "support/plugin_script.h"

#include <fstream>
#include <stdexcept>

namespace test_support {

void WritePluginScript(const std::string& path, const std::vector<std::string>& lines) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (const std::string& line : lines) out << line << '\n';
  // Closing flushes the buffer, so the check below catches late write errors too.
  out.close();
  if (!out) throw std::runtime_error("cannot write plug-in script " + path);
}

}  // namespace test_support
