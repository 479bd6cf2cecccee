// The generated text of the large ini benchmarks: about 40 MB in the shape of
// a very large project file, sections of 150 entries each, a comment now and
// then.
#pragma once

#include <cstddef>
#include <string>

namespace bench {

inline std::string MakeLargeIniText() {
  constexpr std::size_t kSize = 40'000'000;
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

}  // namespace bench
