/*
 * Compiles a resource script and the files it includes into one list of resources and one list of
 * errors. Each file is lexed whole, then read statement by statement; an include compiles the
 * other file on the spot before the current one goes on. Defined names and used ids are shared by
 * all files of a run. A fault drops the rest of its line and work continues, so the result can
 * hold resources as well as errors, and the caller has to look at the errors.
 */
#include "rcd/rc_script.h"

#include <map>
#include <set>
#include <utility>

#include "common/text_util.h"
#include "rcd/rc_lexer.h"

namespace qxrcd {
namespace {

// The script itself has depth 0 and an include at depth 15 is refused, so a chain holds at most 16
// files, the script included.
constexpr int kMaxIncludeDepth = 16;

struct TypeName {
  const char* word;
  ResourceType type;
};

constexpr TypeName kTypes[] = {
    {"POINTER", kPointer}, {"BITMAP", kBitmap}, {"ICON", kIcon},
    {"FONT", kFont},       {"RCDATA", kRcData},
};

class Compiler {
 public:
  explicit Compiler(ScriptFiles& files) : files_(files) {}

  // Moves the result out, so a Compiler serves for one run.
  CompiledScript Run(const std::string& path, const std::string& text) {
    CompileFile(path, text, 0);
    return std::move(result_);
  }

 private:
  // The reading position in one file. An include gets its own, so the including file resumes where
  // it was. The tokens do not change after lexing, which keeps references to them valid while
  // `next` moves.
  struct FileState {
    std::string path;
    std::string dir;
    std::vector<Token> tokens;
    std::size_t next = 0;
  };

  void Error(const FileState& f, const Token& at, const std::string& text) {
    result_.errors.push_back({f.path, at.line, at.column, text});
  }

  // Skips to the first token of the next line after an error.
  void Recover(FileState& f) {
    while (!f.tokens[f.next].starts_line) ++f.next;
  }

  // Does not move past the end token, so `f.tokens[f.next]` can be read at any time.
  const Token& Next(FileState& f) {
    const Token& t = f.tokens[f.next];
    if (t.kind != TokenKind::kEnd) ++f.next;
    return t;
  }

  // The next token of a statement; one that begins a new line is left for
  // the next statement, so an error cannot swallow it.
  const Token& NextOnLine(FileState& f) {
    const Token& t = f.tokens[f.next];
    if (!t.starts_line) ++f.next;
    return t;
  }

  static std::string Found(const Token& t, bool on_line = true) {
    if (t.starts_line && on_line) return "end of line";
    return "\"" + t.text + "\"";
  }

  void CompileFile(const std::string& path, const std::string& text, int depth) {
    FileState f;
    f.path = path;
    f.dir = kpplugin::DirName(path);
    // Lexer faults of a file are added before its statement errors, so the list is not sorted by
    // line.
    f.tokens = Lex(path, text, &result_.errors);
    // Each round begins at a token that starts a line: a statement succeeds only at a line end,
    // and a failure skips to one.
    while (!too_deep_ && f.tokens[f.next].kind != TokenKind::kEnd) {
      const Token& t = f.tokens[f.next];
      bool ok;
      if (t.kind == TokenKind::kDirective) {
        ok = Directive(f, depth);
      } else if (t.kind == TokenKind::kIdent && kpplugin::EqualsIgnoreCase(t.text, "STRINGTABLE")) {
        ok = StringTable(f);
      } else if (t.kind == TokenKind::kIdent) {
        ok = Statement(f);
      } else {
        Error(f, t, "statement expected, found \"" + t.text + "\"");
        // This token starts a line, so Recover would stop at it at once and the loop would never
        // end; it has to be consumed first.
        Next(f);
        ok = false;
      }
      if (!ok) Recover(f);
    }
  }

  bool Directive(FileState& f, int depth) {
    const Token& d = Next(f);
    std::string name = kpplugin::ToUpperAscii(d.text);
    if (name == "INCLUDE") {
      const Token& file = NextOnLine(f);
      // NextOnLine also returns a token of the next line, without consuming it, so the kind alone
      // does not show that the name stands on this line.
      if (file.kind != TokenKind::kString || file.starts_line) {
        Error(f, file, "file name in double quotes expected after #include");
        return false;
      }
      if (depth + 1 >= kMaxIncludeDepth) {
        Error(f, file, "includes nested too deep");
        too_deep_ = true;
        return false;
      }
      // The search starts from the directory of the file with the #include, which need not be that
      // of the main script.
      std::optional<std::string> found = files_.Find(f.dir, file.text);
      std::string text;
      if (!found || !files_.Read(*found, &text)) {
        Error(f, file, "include file not found: \"" + file.text + "\"");
        return false;
      }
      CompileFile(*found, text, depth + 1);
      // Errors inside the included file do not fail this line; just reaching the nesting limit
      // does.
      return !too_deep_ && EndOfLine(f);
    }
    if (name == "DEFINE") {
      const Token& id = NextOnLine(f);
      if (id.kind != TokenKind::kIdent || id.starts_line) {
        Error(f, id, "name expected after #define");
        return false;
      }
      std::optional<uint16_t> value = Id(f, true);
      if (!value) return false;
      // An existing name keeps its first value. Repeating it with an equal value is accepted, as
      // with 0x10 and then 16, so a file of defines can be included twice. Names are
      // case-sensitive here, unlike the keywords.
      auto [it, inserted] = defines_.emplace(id.text, *value);
      if (!inserted && it->second != *value) {
        Error(f, id, "\"" + id.text + "\" is already defined as " + std::to_string(it->second));
        return false;
      }
      return EndOfLine(f);
    }
    Error(f, d, "unknown directive #" + d.text);
    return false;
  }

  // Looks without consuming, as the token that starts the next line belongs to the next statement.
  bool EndOfLine(FileState& f) {
    const Token& t = f.tokens[f.next];
    if (t.starts_line) return true;
    Error(f, t, "end of line expected, found " + Found(t));
    return false;
  }

  // A number (decimal or 0x hexadecimal) or a defined name, 0 to 65535.
  std::optional<uint16_t> Id(FileState& f, bool on_line) {
    const Token& t = on_line ? NextOnLine(f) : Next(f);
    // With `on_line` false the token may start a line, as the id of a string entry usually does.
    if (t.kind == TokenKind::kIdent && !(on_line && t.starts_line)) {
      auto it = defines_.find(t.text);
      if (it == defines_.end()) {
        Error(f, t, "unknown name \"" + t.text + "\"");
        return std::nullopt;
      }
      return it->second;
    }
    if (t.kind != TokenKind::kNumber || (on_line && t.starts_line)) {
      Error(f, t, "number or name expected, found " + Found(t, on_line));
      return std::nullopt;
    }
    std::string_view digits(t.text);
    int base = 10;
    // A bare "0x" is too short for base 16 and then fails on the x as a bad number. A leading zero
    // alone means nothing: "010" is 10.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
      base = 16;
      digits.remove_prefix(2);
    }
    uint32_t value = 0;
    for (char c : digits) {
      int v = IsDigit(c) ? c - '0'
              : (base == 16 && kpplugin::AsciiLower(c) >= 'a' && kpplugin::AsciiLower(c) <= 'f')
                  ? kpplugin::AsciiLower(c) - 'a' + 10
                  : -1;
      if (v < 0) {
        Error(f, t, "bad number \"" + t.text + "\"");
        return std::nullopt;
      }
      value = value * static_cast<uint32_t>(base) + static_cast<uint32_t>(v);
      // Tested after each digit, so `value` is at most 65535 before the next one and 65535 * 16 +
      // 15 still fits in 32 bits, however long the number is.
      if (value > 0xFFFF) {
        Error(f, t, "number out of range (0 to 65535): " + t.text);
        return std::nullopt;
      }
    }
    return static_cast<uint16_t>(value);
  }

  bool Add(FileState& f, const Token& at, uint16_t type, uint16_t id, std::string data) {
    // Ids are unique per type: POINTER 1 and ICON 1 can coexist, but two string tables cannot both
    // hold id 1. The first resource stays and the later one is dropped.
    if (!seen_.insert({type, id}).second) {
      Error(f, at, "duplicate resource id " + std::to_string(id));
      return false;
    }
    result_.resources.push_back({type, id, std::move(data)});
    return true;
  }

  // TYPE id "file"
  bool Statement(FileState& f) {
    const Token& word = Next(f);
    const TypeName* type = nullptr;
    for (const TypeName& t : kTypes) {
      if (kpplugin::EqualsIgnoreCase(word.text, t.word)) type = &t;
    }
    if (type == nullptr) {
      Error(f, word, "unknown statement \"" + word.text + "\"");
      return false;
    }
    // Kept before Id moves on, so a duplicate is reported at the id and not at the file name.
    const Token& id_token = f.tokens[f.next];
    std::optional<uint16_t> id = Id(f, true);
    if (!id) return false;
    const Token& file = NextOnLine(f);
    if (file.kind != TokenKind::kString || file.starts_line) {
      Error(f, file, "file name in double quotes expected, found " + Found(file));
      return false;
    }
    std::optional<std::string> found = files_.Find(f.dir, file.text);
    std::string data;
    if (!found || !files_.Read(*found, &data)) {
      Error(f, file, "file not found: \"" + file.text + "\"");
      return false;
    }
    // The resource is added before the line end is checked, so extra tokens give an error but do
    // not take it back.
    if (!Add(f, id_token, type->type, *id, std::move(data))) return false;
    return EndOfLine(f);
  }

  static bool IsOpen(const Token& t) {
    return (t.kind == TokenKind::kIdent && kpplugin::EqualsIgnoreCase(t.text, "BEGIN")) ||
           (t.kind == TokenKind::kPunct && t.text == "{");
  }
  static bool IsClose(const Token& t) {
    return (t.kind == TokenKind::kIdent && kpplugin::EqualsIgnoreCase(t.text, "END")) ||
           (t.kind == TokenKind::kPunct && t.text == "}");
  }

  // STRINGTABLE BEGIN { id [,] "text" } END
  bool StringTable(FileState& f) {
    Next(f);
    // Next ignores line starts, so BEGIN may stand on the same line or a later one.
    const Token& open = Next(f);
    if (!IsOpen(open)) {
      Error(f, open, "BEGIN expected after STRINGTABLE");
      return false;
    }
    for (;;) {
      const Token& t = f.tokens[f.next];
      if (IsClose(t)) {
        Next(f);
        return EndOfLine(f);
      }
      // Must come before StringEntry: the end token is never consumed and also stops Recover, so
      // the loop would otherwise not end.
      if (t.kind == TokenKind::kEnd) {
        Error(f, t, "END of STRINGTABLE expected at end of file");
        return false;
      }
      if (!StringEntry(f)) {
        Recover(f);
        // Recovery stops at a line start; the table goes on there.
      }
    }
  }

  bool StringEntry(FileState& f) {
    const Token& id_token = f.tokens[f.next];
    std::optional<uint16_t> id = Id(f, false);
    if (!id) return false;
    const Token& comma = f.tokens[f.next];
    // The comma is optional, but counts only on the line of the id.
    if (!comma.starts_line && comma.kind == TokenKind::kPunct && comma.text == ",") Next(f);
    const Token& text = NextOnLine(f);
    if (text.kind != TokenKind::kString || text.starts_line) {
      Error(f, text, "text in double quotes expected, found " + Found(text));
      return false;
    }
    if (!Add(f, id_token, kString, *id, text.text)) return false;
    // A closing word may follow the text directly, as in { 1 "a" }, and is left for StringTable to
    // consume. Two entries on one line are an error, though the first is kept.
    return IsClose(f.tokens[f.next]) || EndOfLine(f);
  }

  ScriptFiles& files_;
  CompiledScript result_;
  std::map<std::string, uint16_t> defines_;
  std::set<std::pair<uint16_t, uint16_t>> seen_;
  // Set at the nesting limit, where the whole script stops: a script that
  // includes itself k times would otherwise be compiled k to the power of the
  // limit times.
  bool too_deep_ = false;
};

}  // namespace

CompiledScript CompileScript(const std::string& path, const std::string& text, ScriptFiles& files) {
  return Compiler(files).Run(path, text);
}

}  // namespace qxrcd
