// The tokens of the resource script language of QXRCD10.DLL (described in
// plugins/README.md): names, numbers, strings, directives and punctuation,
// with comments and blanks dropped. Pure code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rcd/rc_diagnostic.h"

namespace qxrcd {

enum class TokenKind { kIdent, kNumber, kString, kPunct, kDirective, kEnd };

struct Token {
  TokenKind kind = TokenKind::kEnd;
  std::string text;  // identifier, digits, string contents, punctuation or directive name
  int32_t line = 0;
  int32_t column = 0;
  bool starts_line = false;
};

// 0 to 9; the compiler reads the value of a number token with it too.
bool IsDigit(char c);

// The tokens of `text`, the contents of the file `file`, closed by one kEnd
// token that starts a line. Faults are added to `errors`; an unterminated
// string gives no token.
std::vector<Token> Lex(const std::string& file, const std::string& text,
                       std::vector<Diagnostic>* errors);

}  // namespace qxrcd
