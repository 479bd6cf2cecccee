#include "kpd/include_names.h"

#include <sys/stat.h>

#include "common/files.h"
#include "common/text_util.h"

namespace qxkpd {
namespace {

constexpr long long kMostRead = 64LL << 20;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

bool IncludesWithFolder(std::string_view text) {
  for (std::size_t at = 0; (at = text.find('$', at)) != std::string_view::npos; ++at) {
    const bool brace = at >= 1 && text[at - 1] == '{';
    const bool star = at >= 2 && text[at - 1] == '*' && text[at - 2] == '(';
    if (!brace && !star) continue;
    std::size_t word_end = at + 1;
    while (word_end < text.size() && ((text[word_end] >= 'a' && text[word_end] <= 'z') ||
                                      (text[word_end] >= 'A' && text[word_end] <= 'Z'))) {
      ++word_end;
    }
    const std::string_view word = text.substr(at + 1, word_end - at - 1);
    bool names_file = false;
    for (const char* directive : {"I", "INCLUDE", "L", "LINK", "R", "RESOURCE"}) {
      names_file = names_file || kpplugin::EqualsIgnoreCase(word, directive);
    }
    if (!names_file) continue;
    if (word_end >= text.size() || !IsSpace(text[word_end])) continue;  // {$I+}, {$R-}
    // Without a closing mark end is npos, and substr then takes the rest of the text as the name.
    const std::size_t end = text.find(brace ? "}" : "*)", word_end);
    const std::string_view name = text.substr(word_end, end - word_end);
    if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos) {
      return true;
    }
  }
  return false;
}

bool FileIncludesWithFolder(const std::string& path) {
  struct stat st;
  // A file that cannot be examined, or is over 64 MiB, counts as including with a folder, so false
  // is returned only after a full scan. The size is checked again after reading because the file
  // can grow in between.
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMostRead) return true;
  std::string text;
  if (!kpplugin::ReadWholeFile(path, &text) || text.size() > static_cast<std::size_t>(kMostRead)) {
    return true;
  }
  return IncludesWithFolder(text);
}

}  // namespace qxkpd
