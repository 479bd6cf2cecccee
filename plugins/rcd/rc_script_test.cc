/*
 * Checks CompileScript against scripts held in memory, with no disk involved. Compile() puts three
 * stock files under /rc/ beside those a test brings, serves them through MemoryFiles and compiles
 * the text as /rc/Test.RC. Errors() then flattens the diagnostics into one string, so a test
 * compares file, line, column and wording in a single step. The tests go from a good script
 * through a table of faulty ones to errors in included files and the limit on nested includes.
 */
#include "rcd/rc_script.h"

#include <gtest/gtest.h>

#include <map>

#include "common/text_util.h"
#include "support/fault_report.h"

namespace qxrcd {
namespace {

// Files in memory; names are matched ignoring case like on the disk.
class MemoryFiles : public ScriptFiles {
 public:
  explicit MemoryFiles(std::map<std::string, std::string> files) : files_(std::move(files)) {}
  // Returns the path in its stored spelling, not as asked for: "IDS.H" in "/rc/" gives
  // "/rc/ids.h". Read looks paths up exactly, so it depends on getting this spelling back. A name
  // with a leading slash ignores `dir`.
  std::optional<std::string> Find(const std::string& dir, const std::string& name) override {
    std::string wanted = name.front() == '/' ? name : dir + name;
    for (const auto& [path, contents] : files_) {
      if (kpplugin::EqualsIgnoreCase(path, wanted)) return path;
    }
    return std::nullopt;
  }
  bool Read(const std::string& path, std::string* contents) override {
    auto it = files_.find(path);
    if (it == files_.end()) return false;
    *contents = it->second;
    return true;
  }

 private:
  std::map<std::string, std::string> files_;
};

// A file that a test passes under a stock path wins, because emplace leaves an existing entry
// alone. The script itself is not in the map; its path serves for the diagnostics and as the base
// of relative names.
CompiledScript Compile(const std::string& text, std::map<std::string, std::string> files = {}) {
  files.emplace("/rc/arrow.ptr", "ARROW");
  files.emplace("/rc/Hand.PTR", "HAND");
  files.emplace("/rc/ids.h", "#define ID_ARROW 1\n#define ID_HAND 0x10\n");
  MemoryFiles memory(std::move(files));
  return CompileScript("/rc/Test.RC", text, memory);
}

std::string Errors(const CompiledScript& compiled) {
  std::string out;
  for (const Diagnostic& d : compiled.errors) {
    out += d.file + "(" + std::to_string(d.line) + "," + std::to_string(d.column) + ") " + d.text +
           "\n";
  }
  return out;
}

// The stock ids.h defines ID_HAND as 0x10, so the second pointer must get id 16. IDS.H and
// hand.ptr differ in case from the stored names, and the string tables cover BEGIN and END as well
// as braces, with and without a comma after the id.
TEST(RcScriptTest, CompilesAGoodScript) {
  CompiledScript compiled = Compile(
      "// cursors of the library\n"
      "#include \"IDS.H\"\n"
      "/* a block\n   comment */\n"
      "#define ID_TEXT 200\n"
      "POINTER ID_ARROW \"arrow.ptr\"\n"
      "pointer ID_HAND \"hand.ptr\"   // matched case-blind\n"
      "RCDATA 7 \"/rc/arrow.ptr\"\n"
      "STRINGTABLE\n"
      "BEGIN\n"
      "  ID_TEXT, \"Ready\"\n"
      "  201 \"Say \\\"hi\\\"\\n\"\n"
      "END\n"
      "STRINGTABLE { 202 \"braces\" }\n");
  ASSERT_EQ(Errors(compiled), "");
  // Must stop the test on a mismatch: the loop below indexes `expected`, which has six entries, by
  // the size of the compiled list.
  ASSERT_EQ(compiled.resources.size(), 6u);
  const Resource expected[] = {
      {kPointer, 1, "ARROW"},  {kPointer, 16, "HAND"},         {kRcData, 7, "ARROW"},
      {kString, 200, "Ready"}, {kString, 201, "Say \"hi\"\n"}, {kString, 202, "braces"},
  };
  for (std::size_t i = 0; i < compiled.resources.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(compiled.resources[i].type, expected[i].type);
    EXPECT_EQ(compiled.resources[i].id, expected[i].id);
    EXPECT_EQ(compiled.resources[i].data, expected[i].data);
  }
}

TEST(RcScriptTest, AnEmptyScriptHasNoResources) {
  CompiledScript compiled = Compile("  // nothing here\n\n");
  EXPECT_EQ(Errors(compiled), "");
  EXPECT_TRUE(compiled.resources.empty());
}

// Lines and columns count from 1: in POINTER 1 "missing.ptr" the quote stands in column 11. A
// fault found at a line break gets the place of whatever follows it, so "POINTER 1" with nothing
// after it is reported at (2,1). Ids need to be unique per type, which is why BITMAP 1 may follow
// POINTER 1 but a second POINTER 1 may not.
TEST(RcScriptTest, ReportsEachFaultWithItsPlace) {
  struct Case {
    const char* script;
    const char* errors;
  };
  const Case cases[] = {
      {"CURSOR 1 \"arrow.ptr\"\n", "/rc/Test.RC(1,1) unknown statement \"CURSOR\"\n"},
      {"POINTER 1 \"missing.ptr\"\n", "/rc/Test.RC(1,11) file not found: \"missing.ptr\"\n"},
      {"\n  ICON NOPE \"arrow.ptr\"\n", "/rc/Test.RC(2,8) unknown name \"NOPE\"\n"},
      {"POINTER 1\n", "/rc/Test.RC(2,1) file name in double quotes expected, found end of line\n"},
      {"POINTER 70000 \"arrow.ptr\"\n",
       "/rc/Test.RC(1,9) number out of range (0 to 65535): 70000\n"},
      {"POINTER 12a \"arrow.ptr\"\n", "/rc/Test.RC(1,9) bad number \"12a\"\n"},
      {"POINTER 1 \"arrow.ptr\" extra\n",
       "/rc/Test.RC(1,23) end of line expected, found \"extra\"\n"},
      {"POINTER 1 \"arrow.ptr\"\nBITMAP 1 \"arrow.ptr\"\nPOINTER 1 \"hand.ptr\"\n",
       "/rc/Test.RC(3,9) duplicate resource id 1\n"},
      {"RCDATA 1 \"arrow.ptr\n",
       "/rc/Test.RC(1,10) unterminated string\n"
       "/rc/Test.RC(2,1) file name in double quotes expected, found end of line\n"},
      {"#include \"nothere.h\"\n", "/rc/Test.RC(1,10) include file not found: \"nothere.h\"\n"},
      {"#pragma once\n", "/rc/Test.RC(1,1) unknown directive #pragma\n"},
      {"#define\n", "/rc/Test.RC(2,1) name expected after #define\n"},
      {"#define A 1\n#define A 2\n", "/rc/Test.RC(2,9) \"A\" is already defined as 1\n"},
      {"STRINGTABLE\nBEGIN\n  1 \"a\"\n  2\n  3 \"c\"\n",
       "/rc/Test.RC(5,3) text in double quotes expected, found end of line\n"
       "/rc/Test.RC(6,1) END of STRINGTABLE expected at end of file\n"},
      {"STRINGTABLE 1 \"a\" END\n", "/rc/Test.RC(1,13) BEGIN expected after STRINGTABLE\n"},
      {", POINTER\n", "/rc/Test.RC(1,1) statement expected, found \",\"\n"},
      {"STRINGTABLE\nBEGIN\n  \"x\"\nEND\n",
       "/rc/Test.RC(3,3) number or name expected, found \"x\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    EXPECT_EQ(Errors(Compile(c.script)), c.errors);
  }
}

TEST(RcScriptTest, ErrorsInAnIncludedFileNameThatFile) {
  CompiledScript compiled =
      Compile("#include \"bad.h\"\nPOINTER 1 \"arrow.ptr\"\n", {{"/rc/bad.h", "\n#define X\n"}});
  EXPECT_EQ(Errors(compiled), "/rc/bad.h(3,1) number or name expected, found end of line\n");
}

TEST(RcScriptTest, ASelfIncludeStopsAtTheNestingLimit) {
  CompiledScript compiled =
      Compile("#include \"loop.rc\"\n", {{"/rc/loop.rc", "#include \"loop.rc\"\n"}});
  ASSERT_EQ(compiled.errors.size(), 1u);
  EXPECT_EQ(compiled.errors[0].text, "includes nested too deep");
  EXPECT_EQ(compiled.errors[0].file, "/rc/loop.rc");
  test_support::ReportFault(test_support::fault_area::kLinks,
                            "a resource script that includes itself",
                            "a script that includes loop.rc, which includes itself",
                            std::to_string(compiled.errors.size()) + " error: \"" +
                                compiled.errors[0].file + ": " + compiled.errors[0].text + "\"");
}

// Going on after the limit compiled such a file 3 to the power of 15 times.
TEST(RcScriptTest, TheNestingLimitEndsTheWholeScript) {
  const std::string loop = "#include \"loop.rc\"\n#include \"loop.rc\"\n#include \"loop.rc\"\n";
  // The missing nothere.ptr is the probe: had the compiler gone on with the outer script after the
  // limit, a second error about that file would appear.
  CompiledScript compiled =
      Compile("#include \"loop.rc\"\nPOINTER 1 \"nothere.ptr\"\n", {{"/rc/loop.rc", loop}});
  EXPECT_EQ(Errors(compiled), "/rc/loop.rc(1,10) includes nested too deep\n");
  test_support::ReportFault(
      test_support::fault_area::kLinks,
      "a resource script whose include file includes itself three times",
      "compiled whole, this would take 3 to the power of 15 passes",
      "errors \"" + test_support::Printable(Errors(compiled)) + "\", the test ended");
}

}  // namespace
}  // namespace qxrcd
