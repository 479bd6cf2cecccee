// Any bytes read as ini text and written back: no crash; the written layout is
// read back unchanged wherever it can stand for what was read; a file that was
// only read is left byte for byte as it was.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz_check.h"
#include "installer/ascii_ini_file.h"
#include "installer/ini_text.h"
#include "support/memory_file_system.h"

namespace {

using installer::FormatIniText;
using installer::IniSectionList;
using installer::ParseIniText;

// What the layout cannot hold, by design: a key that would read back as a
// header or a comment, a nameless section after the first (its entries join
// the section above) and a nameless section without entries (nothing of it is
// written).
bool LayoutHoldsAll(const IniSectionList& sections) {
  const auto& items = sections.items();
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto& entries = items[i].section->entries();
    if (items[i].name.empty() && (i > 0 || entries.empty())) return false;
    for (const auto& entry : entries) {
      if (!entry.key.empty() &&
          std::string_view("[#%;").find(entry.key[0]) != std::string_view::npos) {
        return false;
      }
    }
  }
  return true;
}

void CheckRoundTrip(const std::string& text) {
  IniSectionList sections = ParseIniText(text);
  std::string written = FormatIniText(sections);
  // Each pass loses only what the layout cannot hold, so by the third read it holds all.
  for (int pass = 1;; ++pass) {
    const bool holds_all = LayoutHoldsAll(sections);
    IniSectionList again = ParseIniText(written);
    std::string rewritten = FormatIniText(again);
    if (holds_all) {
      FUZZ_CHECK(rewritten == written);
      return;
    }
    FUZZ_CHECK(pass < 3);
    sections = std::move(again);
    written = std::move(rewritten);
  }
}

void CheckOnlyReadFileUntouched(const std::string& text) {
  test_support::MemoryFileSystem files;
  files.AddFile("/demo.kpr", text);
  const uint64_t stamp = files.ModificationStamp("/demo.kpr");
  {
    installer::TAsciiIniFile ini(files, "/demo.kpr");
    FUZZ_CHECK(FormatIniText(ini.sections()) == FormatIniText(ParseIniText(text)));
    std::vector<std::string> values;
    for (const auto& item : ini.sections().items()) ini.ReadSectionValues(item.name, &values);
    ini.DeleteKey("no such section", "key");
  }
  FUZZ_CHECK(files.Contents("/demo.kpr") == text);
  FUZZ_CHECK(files.ModificationStamp("/demo.kpr") == stamp);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  CheckRoundTrip(text);
  CheckOnlyReadFileUntouched(text);
  return 0;
}
