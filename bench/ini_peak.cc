// Loads and writes back the generated 40 MB ini text once, for a measurement
// of peak memory from outside (/usr/bin/time -v ini_peak): the text is made in
// memory as a file read would leave it, handed to the load, and written back.
// Prints the sizes, so that the work cannot be left out, and the peak of its
// resident memory (VmHWM), so that make bench needs no tool for it.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <utility>

#include "installer/ini_sections.h"
#include "installer/ini_text.h"
#include "large_ini_text.h"

int main() {
  std::string text = bench::MakeLargeIniText();
  const size_t read = text.size();
  const installer::IniSectionList sections =
      installer::ParseIniText(std::make_shared<const std::string>(std::move(text)));
  const std::string written = installer::FormatIniText(sections);
  std::printf("read %zu bytes, %zu sections, wrote %zu bytes\n", read, sections.items().size(),
              written.size());
  // The most this process ever held resident, libraries and all, as the
  // kernel counts it.
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) {
      std::printf("peak resident %lld bytes\n", std::atoll(line.c_str() + 6) * 1024LL);
    }
  }
  return 0;
}
