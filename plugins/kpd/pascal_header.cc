#include "kpd/pascal_header.h"

#include <algorithm>
#include <memory>

#include "common/files.h"
#include "common/text_util.h"

namespace qxkpd {
namespace {

// Deep enough for any real tree; a file that includes itself ends here.
constexpr std::size_t kMaxIncludeDepth = 16;

// Files are read a piece of this size at a time, so that reading a heading
// takes little memory however long the comments before it are.
constexpr std::size_t kPiece = 16 * 1024;

// A directive body or a name is kept up to this length; a longer directive
// names no file (no path is that long), and a longer name is cut there.
constexpr std::size_t kLongestKept = 64 * 1024;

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

// The characters of one file, taken from the front.
class Input {
 public:
  virtual ~Input() = default;

  // The character `ahead` places further on (0, 1 or 2), or -1 past the end.
  int Peek(std::size_t ahead = 0) {
    while (pos_ + ahead >= buffer_.size() && !ended_) More();
    return pos_ + ahead < buffer_.size() ? static_cast<unsigned char>(buffer_[pos_ + ahead]) : -1;
  }
  // Moves on by `n` characters that Peek has seen.
  void Advance(std::size_t n = 1) { pos_ += n; }

  // Moves on to just after the next `closing` (one or two characters), or
  // to the end. What lies before it is added to `body` (when given) up to
  // kLongestKept characters; `cut` tells whether more than blanks was left out.
  void SkipPast(std::string_view closing, std::string* body, bool* cut) {
    while (Peek() >= 0) {
      const std::string_view rest = std::string_view(buffer_).substr(pos_);
      const std::size_t at = rest.find(closing.front());
      const std::size_t before = at == std::string_view::npos ? rest.size() : at;
      Keep(rest.substr(0, before), body, cut);
      pos_ += before;
      if (at == std::string_view::npos) continue;
      if (closing.size() == 1 || Peek(1) == static_cast<unsigned char>(closing[1])) {
        Advance(closing.size());
        return;
      }
      Keep(closing.substr(0, 1), body, cut);
      Advance();
    }
  }

  bool failed() const { return failed_; }

 protected:
  // Appends the next piece of the file to `buffer`; false at its end.
  virtual bool Fill(std::string* buffer) = 0;

  std::string buffer_;
  bool ended_ = false;
  bool failed_ = false;

 private:
  void More() {
    buffer_.erase(0, pos_);
    pos_ = 0;
    if (!Fill(&buffer_)) ended_ = true;
  }

  static void Keep(std::string_view part, std::string* body, bool* cut) {
    if (body == nullptr) return;
    const std::size_t room = kLongestKept - std::min(kLongestKept, body->size());
    body->append(part.substr(0, room));
    for (char c : part.substr(std::min(room, part.size()))) {
      if (!IsBlank(c)) *cut = true;
    }
  }

  std::size_t pos_ = 0;
};

// A text held whole in memory.
class TextInput : public Input {
 public:
  explicit TextInput(std::string text) {
    buffer_ = std::move(text);
    ended_ = true;
  }

 private:
  bool Fill(std::string*) override { return false; }
};

// A file on disk, read a piece at a time.
class FileInput : public Input {
 public:
  bool Open(const std::string& path) { return file_.Open(path); }

 private:
  bool Fill(std::string* buffer) override {
    const std::size_t had = buffer->size();
    if (!file_.ReadMore(kPiece, buffer)) failed_ = true;
    return buffer->size() > had;
  }

  kpplugin::SequentialFile file_;
};

struct OpenedFile {
  std::string path;
  std::unique_ptr<Input> input;
};

// Opens the include file `name` that a directive in the file `from` names.
using IncludeOpener =
    std::function<std::optional<OpenedFile>(const std::string& from, std::string_view name)>;

// The source read as one stream of characters across the include files it
// names before its heading.
class HeaderReader {
 public:
  HeaderReader(OpenedFile source, const IncludeOpener& open) : open_(open) {
    Enter(std::move(source));
  }

  // Skips blanks, line ends, comments ({ }, (* *), //) and directives, and
  // enters the include files that directives name; at the end of an include
  // file reading goes on in the file that included it.
  void SkipSpace() {
    while (!files_.empty()) {
      Input& in = *files_.back().input;
      const int c = in.Peek();
      if (c < 0) {
        if (files_.size() == 1) return;
        files_.pop_back();
      } else if (IsBlank(static_cast<char>(c))) {
        in.Advance();
      } else if (c == '{') {
        in.Advance();
        Comment(in, "}");
      } else if (c == '(' && in.Peek(1) == '*') {
        in.Advance(2);
        Comment(in, "*)");
      } else if (c == '/' && in.Peek(1) == '/') {
        in.SkipPast("\n", nullptr, nullptr);
      } else {
        return;
      }
    }
  }

  std::string Identifier() {
    Input& in = *files_.back().input;
    std::string word;
    if (in.Peek() < 0 || !IsIdentStart(static_cast<char>(in.Peek()))) return word;
    for (int c = in.Peek(); c >= 0 && IsIdentChar(static_cast<char>(c)); c = in.Peek()) {
      if (word.size() < kLongestKept) word += static_cast<char>(c);
      in.Advance();
    }
    return word;
  }

  // Whether the file it began with could be read as far as reading went.
  bool SourceRead() const { return !files_.front().input->failed(); }

 private:
  void Enter(OpenedFile file) {
    Input& in = *file.input;
    if (in.Peek() == 0xEF && in.Peek(1) == 0xBB && in.Peek(2) == 0xBF) in.Advance(3);
    files_.push_back(std::move(file));
  }

  // A comment whose opener has been read; a directive when it begins with "$".
  void Comment(Input& in, std::string_view closing) {
    if (in.Peek() != '$') {
      in.SkipPast(closing, nullptr, nullptr);
      return;
    }
    in.Advance();
    std::string body;
    bool cut = false;
    in.SkipPast(closing, &body, &cut);
    if (!cut) Directive(body);
  }

  void Directive(std::string_view body) {
    std::string_view name = IncludedName(body);
    if (name.empty() || !open_ || files_.size() >= kMaxIncludeDepth) return;
    std::optional<OpenedFile> included = open_(files_.back().path, name);
    if (included) Enter(std::move(*included));
  }

  const IncludeOpener& open_;
  std::vector<OpenedFile> files_;
};

bool HasExtension(std::string_view name) {
  std::string base = kpplugin::BaseName(name);
  return base.find('.') != std::string::npos;
}

PascalHeader ReadHeader(HeaderReader& reader) {
  PascalHeader header;
  reader.SkipSpace();
  const std::string word = reader.Identifier();
  if (kpplugin::EqualsIgnoreCase(word, "unit")) {
    header.kind = ModuleKind::kUnit;
  } else if (kpplugin::EqualsIgnoreCase(word, "library")) {
    header.kind = ModuleKind::kLibrary;
  } else if (!kpplugin::EqualsIgnoreCase(word, "program")) {
    return header;  // a program without heading
  }
  reader.SkipSpace();
  header.name = reader.Identifier();
  return header;
}

}  // namespace

PascalHeader ReadPascalHeader(std::string_view source, const std::string& path,
                              const IncludeLookup& lookup) {
  IncludeOpener open;
  if (lookup) {
    open = [&lookup](const std::string& from, std::string_view name) -> std::optional<OpenedFile> {
      std::optional<IncludedFile> file = lookup(from, name);
      if (!file) return std::nullopt;
      return OpenedFile{file->path, std::make_unique<TextInput>(std::move(file->text))};
    };
  }
  HeaderReader reader({path, std::make_unique<TextInput>(std::string(source))}, open);
  return ReadHeader(reader);
}

std::optional<PascalHeader> ReadPascalHeaderOfFile(const std::string& path,
                                                   const std::vector<std::string>& include_dirs) {
  auto source = std::make_unique<FileInput>();
  if (!source->Open(path)) return std::nullopt;
  const std::string source_dir = kpplugin::DirName(path);
  IncludeOpener open = [&](const std::string& from,
                           std::string_view name) -> std::optional<OpenedFile> {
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
        if (!found || !kpplugin::IsRegularFile(*found)) continue;
        auto file = std::make_unique<FileInput>();
        if (file->Open(*found)) return OpenedFile{*found, std::move(file)};
      }
    }
    return std::nullopt;
  };
  HeaderReader reader({path, std::move(source)}, open);
  PascalHeader header = ReadHeader(reader);
  if (!reader.SourceRead()) return std::nullopt;
  return header;
}

}  // namespace qxkpd
