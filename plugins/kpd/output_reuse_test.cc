#include "kpd/output_reuse.h"

#include <gtest/gtest.h>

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

TEST(OutputReuseTest, TheStateFileIsWrittenOnlyWhenItWouldSayAnotherThing) {
  TempDir dir;
  test_support::MakeDirs(dir.Sub("out"));
  const std::string state = dir.Sub("out/.QXKPD10.state");
  RequestRecord now;
  now.identity = "fpc";
  auto prepare = [&] {
    kpplugin::FolderNames names(dir.Sub("out"));
    OutputReuse reuse(dir.Sub("out"), dir.Sub("src/Make.pas"), ".KPU", {dir.Sub("src")}, &names);
    std::string error;
    EXPECT_TRUE(reuse.Prepare(now, false, &error)) << error;
  };
  prepare();
  const std::string text = ReadFile(state);
  const std::optional<kpplugin::FileVersion> written = kpplugin::VersionOf(state);
  ASSERT_TRUE(written);

  prepare();  // the same request again: the file says it already
  EXPECT_EQ(kpplugin::VersionOf(state), written);

  WriteFile(state, "qxkpd-state 1\n");  // another text behind its back
  prepare();
  EXPECT_EQ(ReadFile(state), text);

  WriteFile(dir.Sub("out/.qxkpd10.STATE"), text);  // another spelling goes, as with any write
  const std::optional<kpplugin::FileVersion> before = kpplugin::VersionOf(state);
  prepare();
  EXPECT_NE(kpplugin::VersionOf(state), before);
  EXPECT_EQ(ListDir(dir.Sub("out")), std::vector<std::string>{".QXKPD10.state"});
  EXPECT_EQ(ReadFile(state), text);
}

}  // namespace
}  // namespace qxkpd
