#include "installer/ini_text.h"

#include <cstring>
#include <memory>
#include <utility>

namespace installer {
namespace {

constexpr char kEndOfFile = 26;  // Ctrl-Z

bool IsIniBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

bool IsCommentStart(char c) { return c == '#' || c == '%' || c == ';'; }

// Calls `line` for every line of `text`, without its line end.
template <typename LineHandler>
void ForEachLine(std::string_view text, LineHandler line) {
  const size_t end_of_file = text.find(kEndOfFile);
  if (end_of_file != std::string_view::npos) text = text.substr(0, end_of_file);
  const char* const data = text.data();
  size_t start = 0;
  while (start < text.size()) {
    // Two scans by memchr, the next LF and then a CR before it, are much
    // quicker than one scan for either byte.
    const size_t rest = text.size() - start;
    const void* lf = std::memchr(data + start, '\n', rest);
    const size_t lf_at =
        lf != nullptr ? static_cast<size_t>(static_cast<const char*>(lf) - data) : text.size();
    const void* cr = std::memchr(data + start, '\r', lf_at - start);
    const size_t end =
        cr != nullptr ? static_cast<size_t>(static_cast<const char*>(cr) - data) : lf_at;
    if (end == text.size()) {
      line(text.substr(start));
      return;
    }
    line(text.substr(start, end - start));
    start = end + 1;
    if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
  }
}

}  // namespace

std::string_view StripIniBlanks(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsIniBlank(text[begin])) ++begin;
  while (end > begin && IsIniBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

IniSectionList ParseIniText(std::string_view text) {
  return ParseIniText(std::make_shared<const std::string>(text));
}

IniSectionList ParseIniText(std::shared_ptr<const std::string> text) {
  const std::string_view all = *text;
  IniSectionList sections(std::move(text));
  TIniSection* current = nullptr;
  size_t last_size = 0;  // entries of the section before, the guess for a new one
  ForEachLine(all, [&](std::string_view line) {
    if (line.empty() || IsCommentStart(line[0])) return;
    if (line[0] == '[') {
      if (current != nullptr) last_size = current->entries().size();
      const std::string_view after_bracket = line.substr(1);
      current = sections.FindOrAppend(after_bracket.substr(0, after_bracket.find(']')));
      if (current->entries().empty()) current->Reserve(last_size);
      return;
    }
    if (current == nullptr) current = sections.FindOrAppend("");
    const size_t equals = line.find('=');
    const std::string_view key = line.substr(0, equals);
    // Even when empty, the value is a view into the line.
    const std::string_view value =
        line.substr(equals == std::string_view::npos ? line.size() : equals + 1);
    current->AddLoaded(StripIniBlanks(key), StripIniBlanks(value));
  });
  return sections;
}

std::string FormatIniText(const IniSectionList& sections) {
  static constexpr std::string_view kLineEnd = "\r\n";
  // The exact size first, so that the text is never moved while it grows.
  size_t size = 0;
  for (const IniSectionList::Item& item : sections.items()) {
    if (!item.name.empty()) size += item.name.size() + 2 + 2 * kLineEnd.size();
    for (const TIniSection::Entry& entry : item.section->entries()) {
      size += entry.key.size() + 1 + entry.value.size() + kLineEnd.size();
    }
    size += kLineEnd.size();
  }
  std::string text;
  text.reserve(size);
  for (const IniSectionList::Item& item : sections.items()) {
    if (!item.name.empty()) {
      text += '[';
      text += item.name;
      text += ']';
      text += kLineEnd;
      text += kLineEnd;
    }
    for (const TIniSection::Entry& entry : item.section->entries()) {
      text += entry.key;
      text += '=';
      text += entry.value;
      text += kLineEnd;
    }
    text += kLineEnd;
  }
  return text;
}

}  // namespace installer
