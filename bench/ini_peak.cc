// Loads and writes back the generated 40 MB ini text once, for a measurement
// of peak memory from outside (/usr/bin/time -v ini_peak): the text is made in
// memory as a file read would leave it, handed to the load, and written back.
// Prints the sizes, so that the work cannot be left out.
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "installer/ini_sections.h"
#include "installer/ini_text.h"

namespace {

// The same text as the large_40mb micro benchmarks (bench/ini_bench.cc).
std::string LargeIniText() {
  constexpr size_t kSize = 40'000'000;
  std::string t;
  t.reserve(kSize + 16'384);
  for (int s = 0; t.size() < kSize; ++s) {
    const std::string folder = std::to_string(s);
    t += "; folder " + folder + "\r\n[Folder " + folder + "]\r\n";
    for (int e = 0; e < 150; ++e) {
      const std::string n = std::to_string(e);
      t += "File" + n + " = D:\\QXOrvel\\Samples\\Folder" + folder + "\\Unit" + n + ".pas\r\n";
    }
    t += "\r\n";
  }
  return t;
}

}  // namespace

int main() {
  std::string text = LargeIniText();
  const size_t read = text.size();
  const installer::IniSectionList sections =
      installer::ParseIniText(std::make_shared<const std::string>(std::move(text)));
  const std::string written = installer::FormatIniText(sections);
  std::printf("read %zu bytes, %zu sections, wrote %zu bytes\n", read, sections.items().size(),
              written.size());
  return 0;
}
