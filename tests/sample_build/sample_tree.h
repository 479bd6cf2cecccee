// The bundled sample tree and the real compiler libraries, arranged for an
// end-to-end build in a temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/program_dir.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"

namespace sample_build_test {

// Whether `fpc` is found in PATH; the builds need it.
bool FpcOnPath();

// The real compiler libraries and both runtime files under the names that
// marbuild looks for in its program directory.
std::vector<test_support::ProgramFile> RealLibraries();

// Copies the directory `from` with everything in it onto `to`, replacing
// files that are there already (so an overlay can be laid over a tree).
void CopyTree(const std::string& from, const std::string& to);

// samples/tree and samples/tree-error in the checkout.
std::string SampleTreeDir();
std::string ErrorOverlayDir();
// The log line the error variant must produce (samples/tree-error.expected).
std::string ExpectedErrorLine();

// The names in `dir`, in capitals and sorted.
std::vector<std::string> NamesInCapitals(const std::string& dir);

// The regular files of `dir` by name, with their bytes.
std::map<std::string, std::string> FilesIn(const std::string& dir);

// Whether the file starts like an ELF object: every program and library of
// the build is one.
bool IsElfFile(const std::string& path);

// The texts of the records of a build log, without their time stamps.
std::vector<std::string> LogTexts(const std::string& log);

// Whether one record of a build log (records end in CR LF, each text follows
// the time stamp and ": ") has exactly `text` as its text.
bool LogHasRecord(const std::string& log, const std::string& text);

// A temporary folder with marbuild and the real compiler libraries in
// "program" and a copy of the sample tree in "tree"; skipped without fpc.
// A SetUp of its own calls this one first and returns when it skipped.
template <typename Base = testing::Test>
class SampleTreeTest : public Base {
 protected:
  void SetUp() override {
    if (!FpcOnPath()) GTEST_SKIP() << "fpc is not installed";
    marbuild_ = test_support::SetUpProgramDir(temp_.Sub("program"), test_support::kMarbuildPath,
                                              RealLibraries());
    CopyTree(SampleTreeDir(), tree());
  }

  std::string tree() const { return temp_.Sub("tree"); }
  std::string Log() const { return test_support::ReadFile(temp_.Sub("program/MARBUILD.LOG")); }

  test_support::TempDir temp_;
  std::string marbuild_;
};

}  // namespace sample_build_test
