/*
 * Turns script text into tokens in a single pass, with no lookup of names and no check of numbers.
 * Each token carries its position and whether it is the first on its line, which is how the
 * statement compiler finds where statements end. Faults are collected while scanning goes on, so
 * one call can report several.
 */
#include "rcd/rc_lexer.h"

namespace qxrcd {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

namespace {

bool IsIdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsIdentChar(char c) { return IsIdentStart(c) || IsDigit(c); }

class Lexer {
 public:
  Lexer(const std::string& file, const std::string& text, std::vector<Diagnostic>* errors)
      : file_(file), text_(text), errors_(errors) {}

  std::vector<Token> Run() {
    std::vector<Token> tokens;
    bool line_start = true;
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      if (c == '\n') {
        Advance();
        line_start = true;
        continue;
      }
      if (c == ' ' || c == '\t' || c == '\r' || c == '\f') {
        Advance();
        continue;
      }
      if (c == '/' && Peek(1) == '/') {
        while (pos_ < text_.size() && text_[pos_] != '\n') Advance();
        continue;
      }
      if (c == '/' && Peek(1) == '*') {
        SkipBlockComment();
        continue;
      }
      Token token;
      token.line = line_;
      token.column = column_;
      token.starts_line = line_start;
      line_start = false;
      if (c == '"') {
        // The scan has stopped at the newline or the end of the text, so the next line is read
        // normally.
        if (!ReadString(&token)) continue;
      } else if (c == '#' && IsIdentStart(Peek(1))) {
        Advance();
        token.kind = TokenKind::kDirective;
        while (pos_ < text_.size() && IsIdentChar(text_[pos_])) token.text += Take();
      } else if (IsIdentStart(c)) {
        token.kind = TokenKind::kIdent;
        while (pos_ < text_.size() && IsIdentChar(text_[pos_])) token.text += Take();
      } else if (IsDigit(c)) {
        // Letters are taken too, so "0x1F" and "12a" are one token each; the compiler decides
        // whether the digits are valid.
        token.kind = TokenKind::kNumber;
        while (pos_ < text_.size() && (IsIdentChar(text_[pos_]))) token.text += Take();
      } else {
        token.kind = TokenKind::kPunct;
        token.text = std::string(1, Take());
      }
      tokens.push_back(token);
    }
    Token end;
    end.line = line_;
    end.column = column_;
    // Marked as a line start so that code which skips to the next line, or stays on the current
    // one, stops here without a bounds test.
    end.starts_line = true;
    tokens.push_back(end);
    return tokens;
  }

 private:
  char Peek(std::size_t ahead) const {
    return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0';
  }

  char Take() {
    char c = text_[pos_];
    Advance();
    return c;
  }

  // The only place that moves `pos_`, which keeps line and column in step with it, also inside
  // comments. Columns count bytes, and a tab counts as one. There must be a character left.
  void Advance() {
    if (text_[pos_] == '\n') {
      ++line_;
      column_ = 1;
    } else {
      ++column_;
    }
    ++pos_;
  }

  void Error(int32_t line, int32_t column, const std::string& text) {
    errors_->push_back({file_, line, column, text});
  }

  void SkipBlockComment() {
    int32_t line = line_;
    int32_t column = column_;
    Advance();
    Advance();
    while (pos_ < text_.size() && !(text_[pos_] == '*' && Peek(1) == '/')) Advance();
    if (pos_ >= text_.size()) {
      Error(line, column, "unterminated comment");
      return;
    }
    Advance();
    Advance();
  }

  // A string ends on its own line; \" \\ \n \t are the escapes.
  bool ReadString(Token* token) {
    token->kind = TokenKind::kString;
    Advance();
    while (pos_ < text_.size() && text_[pos_] != '"' && text_[pos_] != '\n') {
      char c = Take();
      // A backslash right before a newline or the end of the text is kept as it is, and the string
      // is then reported as unterminated.
      if (c == '\\' && pos_ < text_.size() && text_[pos_] != '\n') {
        char e = Take();
        if (e == 'n') {
          c = '\n';
        } else if (e == 't') {
          c = '\t';
        } else if (e == '"' || e == '\\') {
          c = e;
        } else {
          // Both characters are already taken, so the backslash is two columns back. In "a\qb",
          // quotes included, `column_` is 5 after the q and the error is at 3. The pair is dropped
          // and the string goes on as "ab".
          Error(line_, column_ - 2, std::string("unknown escape \\") + e);
          continue;
        }
      }
      token->text += c;
    }
    if (pos_ >= text_.size() || text_[pos_] != '"') {
      Error(token->line, token->column, "unterminated string");
      return false;
    }
    Advance();
    return true;
  }

  // Held by reference, so both strings must outlive the lexer.
  const std::string& file_;
  const std::string& text_;
  std::vector<Diagnostic>* errors_;
  std::size_t pos_ = 0;
  int32_t line_ = 1;
  int32_t column_ = 1;
};

}  // namespace

std::vector<Token> Lex(const std::string& file, const std::string& text,
                       std::vector<Diagnostic>* errors) {
  return Lexer(file, text, errors).Run();
}

}  // namespace qxrcd
