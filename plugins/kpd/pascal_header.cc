#include "kpd/pascal_header.h"

#include "common/files.h"
#include "common/text_util.h"

namespace qxkpd {
namespace {

// Deep enough for any real tree; a file that includes itself ends here.
constexpr std::size_t kMaxIncludeDepth = 16;

// A heading lies near the top of its file: this much is read first, and
// the whole file only when the heading is not found within it.
constexpr std::size_t kHeadingRead = 16 * 1024;

bool IsIdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }

bool IsIdentChar(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9') || c == '.'; }

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// The file named by a directive body ("I name", "INCLUDE 'name'"), or empty
// when the directive includes nothing: another directive, the switch "I+" or
// "I-", or a compile-time text such as "I %DATE%".
std::string_view IncludedName(std::string_view body) {
  std::size_t end = 0;
  while (end < body.size() && IsIdentChar(body[end]) && body[end] != '.') ++end;
  std::string_view word = body.substr(0, end);
  if (!kpplugin::EqualsIgnoreCase(word, "I") && !kpplugin::EqualsIgnoreCase(word, "INCLUDE")) {
    return {};
  }
  std::string_view rest = body.substr(end);
  // "I+", "I-" and "I+,R-" are the I/O checking switch.
  if (!rest.empty() && !IsBlank(rest.front()) && rest.front() != '\'') return {};
  rest = Trim(rest);
  if (!rest.empty() && rest.front() == '\'') {
    std::size_t close = rest.find('\'', 1);
    return close == std::string_view::npos ? std::string_view() : rest.substr(1, close - 1);
  }
  if (!rest.empty() && rest.front() == '%') return {};
  return rest;
}

// The source read as one stream of characters across the include files it
// names before its heading.
class HeaderReader {
 public:
  HeaderReader(std::string_view source, const std::string& path, const IncludeLookup& lookup)
      : lookup_(lookup) {
    Enter(path, std::string(source));
  }

  // Skips blanks, line ends, comments ({ }, (* *), //) and directives, and
  // enters the include files that directives name; at the end of an include
  // file reading goes on in the file that included it.
  void SkipSpace() {
    while (!files_.empty()) {
      File& f = files_.back();
      std::string_view s = f.text;
      if (f.pos >= s.size()) {
        if (files_.size() == 1) return;
        files_.pop_back();
        continue;
      }
      char c = s[f.pos];
      if (IsBlank(c)) {
        ++f.pos;
      } else if (c == '{') {
        std::size_t end = s.find('}', f.pos);
        std::size_t body_end = end == std::string_view::npos ? s.size() : end;
        std::string_view body = s.substr(f.pos + 1, body_end - f.pos - 1);
        f.pos = end == std::string_view::npos ? s.size() : end + 1;
        if (!body.empty() && body.front() == '$') Directive(body.substr(1));
      } else if (s.substr(f.pos, 2) == "(*") {
        std::size_t end = s.find("*)", f.pos + 2);
        std::size_t body_end = end == std::string_view::npos ? s.size() : end;
        std::string_view body = s.substr(f.pos + 2, body_end - f.pos - 2);
        f.pos = end == std::string_view::npos ? s.size() : end + 2;
        if (!body.empty() && body.front() == '$') Directive(body.substr(1));
      } else if (s.substr(f.pos, 2) == "//") {
        std::size_t end = s.find('\n', f.pos);
        f.pos = end == std::string_view::npos ? s.size() : end + 1;
      } else {
        return;
      }
    }
  }

  // How far the reader came in the file it began with.
  std::size_t TopPosition() const { return files_.front().pos; }

  std::string_view Identifier() {
    File& f = files_.back();
    std::string_view s = f.text;
    std::size_t start = f.pos;
    if (f.pos < s.size() && IsIdentStart(s[f.pos])) {
      while (f.pos < s.size() && IsIdentChar(s[f.pos])) ++f.pos;
    }
    return s.substr(start, f.pos - start);
  }

 private:
  struct File {
    std::string path;
    std::string text;
    std::size_t pos = 0;
  };

  void Enter(const std::string& path, std::string text) {
    File f{path, std::move(text), 0};
    if (f.text.compare(0, 3, "\xEF\xBB\xBF") == 0) f.pos = 3;
    files_.push_back(std::move(f));
  }

  void Directive(std::string_view body) {
    std::string_view name = IncludedName(body);
    if (name.empty() || !lookup_ || files_.size() >= kMaxIncludeDepth) return;
    std::optional<IncludedFile> included = lookup_(files_.back().path, name);
    if (included) Enter(included->path, std::move(included->text));
  }

  const IncludeLookup& lookup_;
  std::vector<File> files_;
};

bool HasExtension(std::string_view name) {
  std::string base = kpplugin::BaseName(name);
  return base.find('.') != std::string::npos;
}

PascalHeader ReadHeader(HeaderReader& reader) {
  PascalHeader header;
  reader.SkipSpace();
  std::string_view word = reader.Identifier();
  if (kpplugin::EqualsIgnoreCase(word, "unit")) {
    header.kind = ModuleKind::kUnit;
  } else if (kpplugin::EqualsIgnoreCase(word, "library")) {
    header.kind = ModuleKind::kLibrary;
  } else if (!kpplugin::EqualsIgnoreCase(word, "program")) {
    return header;  // a program without heading
  }
  reader.SkipSpace();
  header.name = std::string(reader.Identifier());
  return header;
}

}  // namespace

PascalHeader ReadPascalHeader(std::string_view source, const std::string& path,
                              const IncludeLookup& lookup) {
  HeaderReader reader(source, path, lookup);
  return ReadHeader(reader);
}

std::optional<PascalHeader> ReadPascalHeaderOfFile(const std::string& path,
                                                   const std::vector<std::string>& include_dirs) {
  std::string text;
  bool whole = false;
  if (!kpplugin::ReadFileStart(path, kHeadingRead, &text, &whole)) return std::nullopt;
  const std::string source_dir = kpplugin::DirName(path);
  IncludeLookup lookup = [&](const std::string& from,
                             std::string_view name) -> std::optional<IncludedFile> {
    std::vector<std::string> dirs;
    if (!name.empty() && name.front() == '/') {
      dirs.emplace_back();
    } else {
      dirs = {kpplugin::DirName(from), source_dir};
      dirs.insert(dirs.end(), include_dirs.begin(), include_dirs.end());
    }
    std::vector<std::string> names = {std::string(name)};
    if (!HasExtension(name)) {
      for (const char* ext : {".inc", ".pp", ".pas"}) names.push_back(std::string(name) + ext);
    }
    for (const std::string& dir : dirs) {
      for (const std::string& candidate : names) {
        std::string joined = dir.empty() ? candidate : kpplugin::JoinPath(dir, candidate);
        std::optional<std::string> found = kpplugin::ResolveCaseBlind(joined);
        IncludedFile file;
        if (found && kpplugin::IsRegularFile(*found) &&
            kpplugin::ReadWholeFile(*found, &file.text)) {
          file.path = *found;
          return file;
        }
      }
    }
    return std::nullopt;
  };
  {
    HeaderReader reader(text, path, lookup);
    PascalHeader header = ReadHeader(reader);
    // What was read of the start is all the reading looked at when it stopped
    // with a character to spare: a look one further is the most it takes.
    if (whole || reader.TopPosition() + 2 <= text.size()) return header;
  }
  if (!kpplugin::ReadWholeFile(path, &text)) return std::nullopt;
  return ReadPascalHeader(text, path, lookup);
}

}  // namespace qxkpd
