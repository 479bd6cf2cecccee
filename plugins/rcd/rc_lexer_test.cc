/*
 * Checks the lexer by turning its tokens and faults into text and comparing that with a table of
 * expected traces. One string per case thus covers kind, position, line start and contents at
 * once.
 */
#include "rcd/rc_lexer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qxrcd {
namespace {

const char* KindName(TokenKind kind) {
  switch (kind) {
    case TokenKind::kIdent:
      return "ident";
    case TokenKind::kNumber:
      return "number";
    case TokenKind::kString:
      return "string";
    case TokenKind::kPunct:
      return "punct";
    case TokenKind::kDirective:
      return "directive";
    case TokenKind::kEnd:
      return "end";
  }
  return "?";
}

// One line per token, "^" marking the first of a line, then one per fault.
std::string Trace(const std::string& text) {
  // Faults are printed after all tokens, so a trace does not show where among the tokens a fault
  // arose.
  std::vector<Diagnostic> errors;
  std::vector<Token> tokens = Lex("/rc/Test.RC", text, &errors);
  std::string out;
  for (const Token& t : tokens) {
    out += std::to_string(t.line) + "," + std::to_string(t.column) + (t.starts_line ? " ^" : " ") +
           KindName(t.kind) + " [" + t.text + "]\n";
  }
  for (const Diagnostic& d : errors) {
    out += d.file + "(" + std::to_string(d.line) + "," + std::to_string(d.column) + ") " + d.text +
           "\n";
  }
  return out;
}

TEST(RcLexerTest, Table) {
  struct Case {
    const char* text;
    const char* trace;
  };
  // A lone # is punctuation, since no name follows it directly. In the comment case b has no ^
  // although it stands on a later line than a, and c is at column 2 because the tab counts as one.
  // The string with escapes is 18 source characters long, so the end is at column 19. An
  // unterminated string yields only its fault, and y still starts a line.
  const Case cases[] = {
      {"", "1,1 ^end []\n"},
      {"POINTER ID_1 \"a.ptr\"\n",
       "1,1 ^ident [POINTER]\n"
       "1,9 ident [ID_1]\n"
       "1,14 string [a.ptr]\n"
       "2,1 ^end []\n"},
      {"#define X 0x1F\n  12a,{ }",
       "1,1 ^directive [define]\n"
       "1,9 ident [X]\n"
       "1,11 number [0x1F]\n"
       "2,3 ^number [12a]\n"
       "2,6 punct [,]\n"
       "2,7 punct [{]\n"
       "2,9 punct [}]\n"
       "2,10 ^end []\n"},
      {"# 1", "1,1 ^punct [#]\n1,3 number [1]\n1,4 ^end []\n"},
      {"a /* one\n two */ b // rest\n\tc\r\n",
       "1,1 ^ident [a]\n"
       "2,9 ident [b]\n"
       "3,2 ^ident [c]\n"
       "4,1 ^end []\n"},
      {"\"Say \\\"hi\\\"\\n\\t\\\\\"", "1,1 ^string [Say \"hi\"\n\t\\]\n1,19 ^end []\n"},
      {"\"a\\qb\" x",
       "1,1 ^string [ab]\n"
       "1,8 ident [x]\n"
       "1,9 ^end []\n"
       "/rc/Test.RC(1,3) unknown escape \\q\n"},
      {"x \"open\ny",
       "1,1 ^ident [x]\n"
       "2,1 ^ident [y]\n"
       "2,2 ^end []\n"
       "/rc/Test.RC(1,3) unterminated string\n"},
      {"/* open\n", "2,1 ^end []\n/rc/Test.RC(1,1) unterminated comment\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Trace(c.text), c.trace);
  }
}

}  // namespace
}  // namespace qxrcd
