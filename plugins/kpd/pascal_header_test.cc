#include "kpd/pascal_header.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include <map>
#include <string>
#include <vector>

#include "support/fault_report.h"
#include "support/files.h"
#include "support/temp_dir.h"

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
    // With no lookup given, a directive such as {$MODE OBJFPC} is skipped like a comment.
    PascalHeader header = ReadPascalHeader(c.source);
    EXPECT_EQ(header.kind, c.kind);
    EXPECT_EQ(header.name, c.name);
  }
}

// Include files by name; every lookup is recorded as "from -> name".
class FakeIncludes {
 public:
  explicit FakeIncludes(std::map<std::string, std::string> files) : files_(std::move(files)) {}

  // The returned function holds a pointer to this object, so the object must outlive every call
  // made through it.
  IncludeLookup Lookup() {
    return [this](const std::string& from, std::string_view name) -> std::optional<IncludedFile> {
      // Logged before the search, so a name that is not in the map still shows up in asked().
      asked_.push_back(from + " -> " + std::string(name));
      auto file = files_.find(std::string(name));
      if (file == files_.end()) return std::nullopt;
      // The map key becomes the path of the entered file, and so the "from" of any directive
      // inside it, as in "outer -> inner.inc".
      return IncludedFile{file->first, file->second};
    };
  }
  const std::vector<std::string>& asked() const { return asked_; }

 private:
  std::map<std::string, std::string> files_;
  std::vector<std::string> asked_;
};

struct IncludeCase {
  const char* label;
  const char* source;
  std::map<std::string, std::string> includes;
  ModuleKind kind;
  const char* name;
  // The exact lookups in order; an empty list demands that nothing was looked up at all.
  std::vector<std::string> asked;
};

// A file that includes itself: the main file and 15 levels of include, 16 files in all.
std::vector<std::string> SelfIncludeLookups() {
  std::vector<std::string> asked = {"main.pas -> self.inc"};
  // The main file makes the first lookup and the second to fifteenth files make one each, 15 in
  // all. With 16 files open the directive is dropped before the lookup is called, so the sixteenth
  // adds no entry.
  asked.insert(asked.end(), 14, "self.inc -> self.inc");
  return asked;
}

TEST(PascalHeaderTest, FollowsIncludeDirectivesBeforeTheHeading) {
  const IncludeCase cases[] = {
      {"a unit declared in an include file",
       "{$I head.inc}\ninterface\nimplementation\nend.\n",
       {{"head.inc", "unit KpIncl;\n"}},
       ModuleKind::kUnit,
       "KpIncl",
       {"main.pas -> head.inc"}},
      {"the long form with a quoted name, after a comment and a mode switch",
       "// group\n{$MODE DELPHI}(*$INCLUDE 'my head.inc'*)",
       {{"my head.inc", "{ the heading }\nLIBRARY QXLib;"}},
       ModuleKind::kLibrary,
       "QXLib",
       {"main.pas -> my head.inc"}},
      {"includes inside includes, named from the file that includes them",
       "{$i outer}",
       {{"outer", "{$mode objfpc}{$H+}\n{$I inner.inc}\n"}, {"inner.inc", "Unit kpnest;"}},
       ModuleKind::kUnit,
       "kpnest",
       {"main.pas -> outer", "outer -> inner.inc"}},
      {"an include that holds only directives, the heading after it",
       "{$I defines.inc}\nprogram QXKPC10;",
       {{"defines.inc", "{$DEFINE KP}\n// nothing else\n"}},
       ModuleKind::kProgram,
       "QXKPC10",
       {"main.pas -> defines.inc"}},
      {"the I/O switch, compile-time texts and other directives include nothing",
       "{$I+}{$I-}{$I+,R-}{$I %DATE%}{$INCLUDEPATH x}{$IFDEF X}unit KpPlain;",
       {},
       ModuleKind::kUnit,
       "KpPlain",
       {}},
      {"a missing include file is passed over",
       "{$I missing.inc}\nunit KpRest;",
       {},
       ModuleKind::kUnit,
       "KpRest",
       {"main.pas -> missing.inc"}},
      {"an include file that includes itself ends at the depth limit",
       "{$I self.inc}",
       {{"self.inc", "{$I self.inc}"}},
       ModuleKind::kProgram,
       "",
       SelfIncludeLookups()},
      {"directives after the heading are not followed",
       "unit KpAfter;\n{$I later.inc}",
       {{"later.inc", "unit Other;"}},
       ModuleKind::kUnit,
       "KpAfter",
       {}},
  };
  for (const IncludeCase& c : cases) {
    SCOPED_TRACE(c.label);
    FakeIncludes includes(c.includes);
    PascalHeader header = ReadPascalHeader(c.source, "main.pas", includes.Lookup());
    EXPECT_EQ(header.kind, c.kind);
    EXPECT_EQ(header.name, c.name);
    EXPECT_EQ(includes.asked(), c.asked);
    // Picks the self-including case by the wording of its label, so rewording that label would
    // silently drop the report.
    if (std::string(c.label).find("includes itself") != std::string::npos) {
      test_support::ReportFault(test_support::fault_area::kLinks,
                                "a Pascal source whose include file includes itself",
                                "ReadPascalHeader of {$I self.inc}, self.inc holding {$I self.inc}",
                                std::to_string(includes.asked().size()) +
                                    " include lookups, then the heading search ended");
    }
  }
}

TEST(PascalHeaderTest, FindsIncludeFilesOnDiskAsFpcDoes) {
  test_support::TempDir dir;
  // Beside the including file, with ".inc" added and the case not as written.
  test_support::WriteFile(dir.Sub("Src/KpA.pas"), "{$I Sub/Outer}\ninterface\n");
  // The name is looked for beside OUTER.INC in Src/sub first, and is found only in the next
  // directory tried, Src, where KpA.pas lies.
  test_support::WriteFile(dir.Sub("Src/sub/OUTER.INC"), "{$I inner.inc}");
  // Then in the directory of the unit's source, then in the include directories.
  test_support::WriteFile(dir.Sub("Src/inner.inc"), "{$I shared.inc}");
  test_support::WriteFile(dir.Sub("Shared/shared.inc"), "unit KpA;");
  // The include directory is passed with a trailing slash, so the search has to cope with that
  // form as well.
  std::optional<PascalHeader> header =
      ReadPascalHeaderOfFile(dir.Sub("Src/KpA.pas"), {dir.Sub("Shared/")});
  ASSERT_TRUE(header.has_value());
  EXPECT_EQ(header->kind, ModuleKind::kUnit);
  EXPECT_EQ(header->name, "KpA");

  // An unreadable file gives no value, unlike a program without heading, which gives a header with
  // an empty name.
  EXPECT_FALSE(ReadPascalHeaderOfFile(dir.Sub("Src/Missing.pas"), {}).has_value());
}

// A file is read a piece at a time; wherever a piece ends, within a
// comment, a two-character opener or a name, the heading is the one of the
// whole text.
TEST(PascalHeaderTest, AHeadingFarDownOrAcrossWhatIsReadFirstIsFoundAsInTheWholeText) {
  test_support::TempDir dir;
  const std::string tail(20000, ' ');  // the file always goes on past the first part
  const std::string pieces[] = {
      "(* c *) unit Across;",
      "// c\nunit Across;",
      "{ c } unit Across;",
      "unit AcrossALongerName;",
      "library Across;",
      "begin end.",
      "{ open",
  };
  for (const std::string& piece : pieces) {
    // These offsets move each piece across the 16384-byte end of the first read. At 16370 the
    // first piece is cut after "(* c *) unit A", so the name seems to be "A"; the reader has then
    // used up all it was given, which forces the full read. At 16383 only "(" is left, which does
    // not yet look like a comment.
    for (std::size_t at = 16370; at <= 16392; ++at) {
      const std::string text = std::string(at, ' ') + piece + tail;
      test_support::WriteFile(dir.Sub("u.pas"), text);
      std::optional<PascalHeader> header = ReadPascalHeaderOfFile(dir.Sub("u.pas"), {});
      // No piece holds an include directive, so leaving out the lookup cannot change the result.
      const PascalHeader expected = ReadPascalHeader(text);
      ASSERT_TRUE(header.has_value());
      EXPECT_EQ(header->kind, expected.kind) << piece << " at " << at;
      EXPECT_EQ(header->name, expected.name) << piece << " at " << at;
    }
  }
  // A heading below a comment longer than a piece, and one in a short file.
  test_support::WriteFile(dir.Sub("long.pas"), "{" + std::string(40000, 'x') + "}\nunit Far;");
  // The first part holds no closing brace, so the comment swallows it to the end and the whole
  // file has to be read.
  EXPECT_EQ(ReadPascalHeaderOfFile(dir.Sub("long.pas"), {})->name, "Far");
  // The name runs up to the last character, which is accepted without a second read only because
  // the first one already took in the whole file.
  test_support::WriteFile(dir.Sub("short.pas"), "unit Near");
  EXPECT_EQ(ReadPascalHeaderOfFile(dir.Sub("short.pas"), {})->name, "Near");
}

// A directive is kept up to 64 KiB, more than any path: a longer one names
// no file, unless what lies beyond is blanks.
TEST(PascalHeaderTest, AnIncludeDirectiveLongerThanAnyPathNamesNoFile) {
  test_support::TempDir dir;
  test_support::WriteFile(dir.Sub("head.inc"), "unit FromInclude;");
  const std::string blanks(100000, ' ');
  test_support::WriteFile(dir.Sub("blanks.pas"), "{$I head.inc" + blanks + "}\nunit Own;");
  EXPECT_EQ(ReadPascalHeaderOfFile(dir.Sub("blanks.pas"), {})->name, "FromInclude");
  test_support::WriteFile(dir.Sub("long.pas"), "{$I head.inc" + blanks + "x}\n(*$I " +
                                                   std::string(70000, 'y') + "*)unit Own;");
  EXPECT_EQ(ReadPascalHeaderOfFile(dir.Sub("long.pas"), {})->name, "Own");
}

// The peak resident memory of this process so far, in KiB.
long PeakResidentKib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// Holds "{", a hole of `size` bytes (read as NULs, which a comment passes
// over) and "}" and `after`; the file takes next to no disk space.
void WriteSparseComment(const std::string& path, off_t size, const std::string& after) {
  test_support::WriteFile(path, "{");
  const std::string end = "}" + after;
  const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, end.data(), end.size(), size + 1), static_cast<ssize_t>(end.size()));
  close(fd);
}

// Comments of 512 MiB before the heading, in the source and in an include file
// before it: the heading is found, and reading it takes a few pieces of
// memory, not the file. Each reading runs in a child of its own, whose peak
// resident memory starts at what it shares with this process.
TEST(PascalHeaderTest, AHeadingBehindAHugeCommentIsReadInLittleMemory) {
  test_support::TempDir dir;
  const off_t size = off_t{512} << 20;
  WriteSparseComment(dir.Sub("Big.pas"), size, "\nunit KpBig;");
  WriteSparseComment(dir.Sub("inc/big.inc"), size, "\n");
  test_support::WriteFile(dir.Sub("Main.pas"), "{$I big.inc}\n{$I head}");
  test_support::WriteFile(dir.Sub("inc/head.inc"), "library KpMain;");
  const struct {
    const char* source;
    ModuleKind kind;
    const char* name;
  } cases[] = {
      {"Big.pas", ModuleKind::kUnit, "KpBig"},
      {"Main.pas", ModuleKind::kLibrary, "KpMain"},
  };
  constexpr long kMostKib = 32 * 1024;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(fds[0]);
      const long before = PeakResidentKib();
      std::optional<PascalHeader> header =
          ReadPascalHeaderOfFile(dir.Sub(c.source), {dir.Sub("inc")});
      const long grown = PeakResidentKib() - before;
      const std::string report =
          (header ? std::to_string(static_cast<int>(header->kind)) + " " + header->name
                  : std::string("none")) +
          " " + std::to_string(grown);
      const ssize_t written = write(fds[1], report.data(), report.size());
      _exit(written == static_cast<ssize_t>(report.size()) ? 0 : 1);
    }
    close(fds[1]);
    std::string report;
    char buffer[256];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, n);
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << report;
    std::istringstream fields(report);
    int kind = -1;
    std::string name;
    long grown = -1;
    fields >> kind >> name >> grown;
    EXPECT_EQ(kind, static_cast<int>(c.kind)) << report;
    EXPECT_EQ(name, c.name) << report;
    EXPECT_GE(grown, 0) << report;
    EXPECT_LT(grown, kMostKib) << report;
  }
}

}  // namespace
}  // namespace qxkpd
