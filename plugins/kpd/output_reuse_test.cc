#include "kpd/output_reuse.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "common/files.h"
#include "common/folder_names.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace qxkpd {
namespace {

using test_support::ListDir;
using test_support::ReadFile;
using test_support::TempDir;
using test_support::WriteFile;

// A compile of `request` into `out` for which fpc runs and writes nothing:
// its state is saved when it finishes.
void CompileNothing(const std::string& out, const std::string& request,
                    const std::string& source_folder, const RequestRecord& now) {
  kpplugin::FolderNames names(out);
  OutputReuse reuse(out, request, ".KPU", {source_folder}, &names);
  std::string error;
  ASSERT_TRUE(reuse.Prepare(now, false, &error)) << error;
  EXPECT_FALSE(reuse.UpToDate());
  EXPECT_TRUE(reuse.Finish(
      {}, std::nullopt, {}, true, [](const UnitRecord&) { return std::string(); }, {}, &error))
      << error;
}

TEST(OutputReuseTest, TheStateFileIsWrittenOnlyWhenItWouldSayAnotherThing) {
  TempDir dir;
  test_support::MakeDirs(dir.Sub("out"));
  const std::string state = dir.Sub("out/.QXKPD10.state");
  RequestRecord now;
  now.identity = "fpc";
  auto compile = [&] {
    CompileNothing(dir.Sub("out"), dir.Sub("src/Make.pas"), dir.Sub("src"), now);
  };
  compile();
  const std::string text = ReadFile(state);
  const std::optional<kpplugin::FileVersion> written = kpplugin::VersionOf(state);
  ASSERT_TRUE(written);

  compile();  // the same request again: the file says it already
  EXPECT_EQ(kpplugin::VersionOf(state), written);

  WriteFile(state, "qxkpd-state 1\n");  // another text behind its back
  compile();
  EXPECT_EQ(ReadFile(state), text);

  WriteFile(dir.Sub("out/.qxkpd10.STATE"), text);  // another spelling goes, as with any write
  const std::optional<kpplugin::FileVersion> before = kpplugin::VersionOf(state);
  compile();
  EXPECT_NE(kpplugin::VersionOf(state), before);
  EXPECT_EQ(ListDir(dir.Sub("out")), std::vector<std::string>{".QXKPD10.state"});
  EXPECT_EQ(ReadFile(state), text);
}

// The state is kept from one compile to the next only while the file is
// the one this library last read or wrote.
TEST(OutputReuseTest, AStateWrittenByAnotherIsReadAgain) {
  const struct {
    const char* label;
    bool in_place;    // the file rewritten in place, not replaced by a rename
    bool new_folder;  // the whole folder replaced by another
  } cases[] = {
      {"rewritten in place", true, false},
      {"replaced", false, false},
      {"in another folder of the same name", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    const std::string out = dir.Sub("out");
    test_support::MakeDirs(out);
    RequestRecord now;
    now.identity = "fpc";
    auto compile = [&] { CompileNothing(out, dir.Sub("src/Make.pas"), dir.Sub("src"), now); };
    compile();
    compile();
    std::optional<FolderState> theirs = ParseFolderState(ReadFile(out + "/.QXKPD10.state"));
    ASSERT_TRUE(theirs);
    RequestRecord other;
    other.identity = "another fpc";
    theirs->requests[dir.Sub("src/Other.pas")] = other;
    const std::string text = FormatFolderState(*theirs);
    if (c.new_folder) {
      test_support::MakeDirs(dir.Sub("next"));
      WriteFile(dir.Sub("next/.QXKPD10.state"), text);
      ASSERT_EQ(rename(out.c_str(), dir.Sub("old").c_str()), 0);
      ASSERT_EQ(rename(dir.Sub("next").c_str(), out.c_str()), 0);
    } else if (c.in_place) {
      WriteFile(out + "/.QXKPD10.state", text);
    } else {
      WriteFile(dir.Sub("new.state"), text);
      ASSERT_EQ(rename(dir.Sub("new.state").c_str(), (out + "/.QXKPD10.state").c_str()), 0);
    }
    compile();
    std::optional<FolderState> after = ParseFolderState(ReadFile(out + "/.QXKPD10.state"));
    ASSERT_TRUE(after);
    EXPECT_EQ(after->requests.count(dir.Sub("src/Other.pas")), 1u);
  }
}

}  // namespace
}  // namespace qxkpd
