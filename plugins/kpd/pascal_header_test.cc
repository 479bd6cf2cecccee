#include "kpd/pascal_header.h"

#include <gtest/gtest.h>

namespace qxkpd {
namespace {

struct Case {
  const char* source;
  ModuleKind kind;
  const char* name;
};

TEST(PascalHeaderTest, ReadsKindAndSpelling) {
  const Case cases[] = {
      {"unit KpStrUtl;\ninterface", ModuleKind::kUnit, "KpStrUtl"},
      {"LIBRARY QXOrvD;", ModuleKind::kLibrary, "QXOrvD"},
      {"program QXKPC10;", ModuleKind::kProgram, "QXKPC10"},
      {"{ heading } (* more *)\n// line\n{$MODE OBJFPC}\r\nUnit  Kp_Db ;", ModuleKind::kUnit,
       "Kp_Db"},
      {"\xEF\xBB\xBFprogram Bom;", ModuleKind::kProgram, "Bom"},
      {"program Dotted.Name;", ModuleKind::kProgram, "Dotted.Name"},
      {"begin writeln end.", ModuleKind::kProgram, ""},
      {"", ModuleKind::kProgram, ""},
      {"{ never closed", ModuleKind::kProgram, ""},
      {"unit", ModuleKind::kUnit, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    PascalHeader header = ReadPascalHeader(c.source);
    EXPECT_EQ(header.kind, c.kind);
    EXPECT_EQ(header.name, c.name);
  }
}

}  // namespace
}  // namespace qxkpd
