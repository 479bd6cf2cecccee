#include "kpd/pascal_header.h"

#include "common/text_util.h"

namespace qxkpd {
namespace {

bool IsIdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }

bool IsIdentChar(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9') || c == '.'; }

// Skips blanks, line ends and the three comment forms ({ }, (* *), //).
void SkipSpace(std::string_view s, std::size_t* pos) {
  while (*pos < s.size()) {
    char c = s[*pos];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f') {
      ++*pos;
    } else if (c == '{') {
      std::size_t end = s.find('}', *pos);
      *pos = end == std::string_view::npos ? s.size() : end + 1;
    } else if (s.substr(*pos, 2) == "(*") {
      std::size_t end = s.find("*)", *pos + 2);
      *pos = end == std::string_view::npos ? s.size() : end + 2;
    } else if (s.substr(*pos, 2) == "//") {
      std::size_t end = s.find('\n', *pos);
      *pos = end == std::string_view::npos ? s.size() : end + 1;
    } else {
      return;
    }
  }
}

std::string_view Identifier(std::string_view s, std::size_t* pos) {
  std::size_t start = *pos;
  if (*pos < s.size() && IsIdentStart(s[*pos])) {
    while (*pos < s.size() && IsIdentChar(s[*pos])) ++*pos;
  }
  return s.substr(start, *pos - start);
}

}  // namespace

PascalHeader ReadPascalHeader(std::string_view source) {
  PascalHeader header;
  std::size_t pos = 0;
  if (source.substr(0, 3) == "\xEF\xBB\xBF") pos = 3;
  SkipSpace(source, &pos);
  std::string_view word = Identifier(source, &pos);
  if (kpplugin::EqualsIgnoreCase(word, "unit")) {
    header.kind = ModuleKind::kUnit;
  } else if (kpplugin::EqualsIgnoreCase(word, "library")) {
    header.kind = ModuleKind::kLibrary;
  } else if (!kpplugin::EqualsIgnoreCase(word, "program")) {
    return header;  // a program without heading
  }
  SkipSpace(source, &pos);
  header.name = std::string(Identifier(source, &pos));
  return header;
}

}  // namespace qxkpd
