/*
 * Compares the finished lines with literal texts, so a change of punctuation or spacing in either
 * form fails here.
 */
#include "compiler/reason_lines.h"

#include <gtest/gtest.h>

#include <string>

namespace compiler {
namespace {

TEST(CompilerErrorLineTest, FileLineColumnKindAndText) {
  // 1 + 300 + 11 = 312 characters, so a cut at 255 would fall inside the path and lose the
  // position and the text.
  const std::string deep = "/" + std::string(300, 'd') + "/KpInet.pas";
  const struct {
    const char* name;
    std::string file;
    int32_t line, column;
    bool fatal;
    const char* text;
    std::string expected;
  } cases[] = {
      {"error", "/src/Library/Source/MakeRTL.pas", 12, 5, false, "Syntax error",
       "/src/Library/Source/MakeRTL.pas:12:5: error: Syntax error"},
      {"fatal", "/x/QXOrvel.pas", 3, 4, true, "Out of memory",
       "/x/QXOrvel.pas:3:4: fatal error: Out of memory"},
      {"file as reported", "C:\\x\\a.pas", -1, 0, false, "m", "C:\\x\\a.pas:-1:0: error: m"},
      {"relative file", "a.pas", 1, 1, false, "m", "a.pas:1:1: error: m"},
      {"no file", "", 1, 2, false, "no file", "marbuild: error: no file"},
      {"fatal without file or text", "", 0, 0, true, "", "marbuild: fatal error: "},
      {"never cut", deep, 31, 5, false, "Identifier not found \"DropPrefix\"",
       deep + ":31:5: error: Identifier not found \"DropPrefix\""},
  };
  for (const auto& c : cases) {
    // The row's name is added to a failure, because the loop reports the same source line for
    // every row.
    EXPECT_EQ(CompilerErrorLine(c.file, c.line, c.column, c.fatal, c.text), c.expected) << c.name;
  }
}

// The reason contains a colon of its own and must pass through unchanged.
TEST(CompileFailureLineTest, NamesTheRequestAndTheReason) {
  EXPECT_EQ(CompileFailureLine("/src/Library/Source/MakeDB", "internal compiler error: boom"),
            "marbuild: Compile /src/Library/Source/MakeDB: internal compiler error: boom");
}

}  // namespace
}  // namespace compiler
