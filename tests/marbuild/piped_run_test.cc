// The real marbuild with piped standard streams: plain lines in program
// order, and an end of input at the final wait.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "marbuild_fixture.h"

namespace marbuild_test {
namespace {

TEST_F(MarbuildTest, PlainOutputHasALinePerEventAndNoEscape) {
  Arrange();

  const test_support::PipedResult result = RunPiped(BuildArgs(), "\n");

  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out.find('\x1b'), std::string::npos);

  ASSERT_FALSE(result.out.empty());
  EXPECT_EQ(result.out.back(), '\n');
  std::vector<std::string> lines;
  std::istringstream out(result.out);
  for (std::string line; std::getline(out, line);) lines.push_back(line);
  ExpectRecords(lines, Substitute(Baseline("plain_output_os2.txt"), Values()));
}

struct InputEndCase {
  const char* name;
  bool build;  // with the source root; otherwise without any argument
  std::vector<std::string> options;
  bool close_stdin;  // no standard input at all; otherwise an empty one
  int exit_code;
  const char* last_line;
};

void PrintTo(const InputEndCase& c, std::ostream* out) { *out << c.name; }

const InputEndCase kInputEnds[] = {
    {"BuildWithStdinClosed", true, {}, true, 0, kGenerated},
    {"BuildWithEmptyStdin", true, {}, false, 0, kGenerated},
    {"UnknownOptionWithStdinClosed", true, {"-os2x"}, true, 1, kNotGenerated},
    {"UsageWithStdinClosed", false, {}, true, 0, "  -Win32  Win32 Target"},
    {"UsageWithEmptyStdin", false, {}, false, 0, "  -Win32  Win32 Target"},
};

class InputEndTest : public MarbuildTest, public testing::WithParamInterface<InputEndCase> {};

TEST_P(InputEndTest, EndsTheWaitForEnter) {
  const InputEndCase& run = GetParam();
  Arrange();

  const test_support::PipedResult result = RunPiped(
      run.build ? BuildArgs(run.options) : std::vector<std::string>{}, "", run.close_stdin);

  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_code, run.exit_code);
  const std::string last_line = std::string(run.last_line) + "\n";
  ASSERT_GE(result.out.size(), last_line.size());
  EXPECT_EQ(result.out.substr(result.out.size() - last_line.size()), last_line);
}

INSTANTIATE_TEST_SUITE_P(Marbuild, InputEndTest, testing::ValuesIn(kInputEnds),
                         [](const testing::TestParamInfo<InputEndCase>& info) {
                           return std::string(info.param.name);
                         });

// Standard input an open pipe that never brings a line, as in
// "sleep 30 | marbuild ...": nobody can press Enter, so there is no wait.
struct OpenPipeCase {
  const char* name;
  bool build;
  const char* last_line;
};

void PrintTo(const OpenPipeCase& c, std::ostream* out) { *out << c.name; }

const OpenPipeCase kOpenPipes[] = {
    {"Build", true, kGenerated},
    {"UsagePage", false, "  -Win32  Win32 Target"},
};

class OpenPipeTest : public MarbuildTest, public testing::WithParamInterface<OpenPipeCase> {};

TEST_P(OpenPipeTest, EndsWithoutTheWait) {
  const OpenPipeCase& c = GetParam();
  timeout_seconds_ = 20;  // a wait would hang until the guard ends the run
  Arrange();

  const test_support::PipedResult result =
      RunPiped(c.build ? BuildArgs() : std::vector<std::string>{}, "", false, /*hold_stdin=*/true);

  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_code, 0);
  const std::string last_line = std::string(c.last_line) + "\n";
  ASSERT_GE(result.out.size(), last_line.size());
  EXPECT_EQ(result.out.substr(result.out.size() - last_line.size()), last_line);
  EXPECT_EQ(LogExists(), c.build);
}

INSTANTIATE_TEST_SUITE_P(Marbuild, OpenPipeTest, testing::ValuesIn(kOpenPipes),
                         [](const testing::TestParamInfo<OpenPipeCase>& info) {
                           return std::string(info.param.name);
                         });

// With a terminal as its input and its output piped, marbuild still waits
// for Enter after the verdict: only the input decides.
TEST_F(MarbuildTest, TerminalInputStillWaitsForEnter) {
  Arrange();
  std::unique_ptr<test_support::PipedProgram> program =
      StartPiped(BuildArgs(), /*stdin_terminal=*/true);
  ASSERT_TRUE(
      program->WaitUntil([&] { return program->out().find(kGenerated) != std::string::npos; }));
  // The verdict is out and nothing was typed: it must still be there.
  EXPECT_FALSE(program->WaitUntil([] { return false; }, std::chrono::milliseconds(500)));
  EXPECT_FALSE(program->Ended());
  program->Write("\n");
  EXPECT_TRUE(program->WaitUntil([&] { return program->Ended(); }));
  const test_support::PipedResult result = program->Finish();
  EXPECT_EQ(result.exit_code, 0);
}

// On a terminal, ^D at the wait ends it like a closed input.
TEST_F(MarbuildTest, EndOfInputOnTheTerminalEndsTheWait) {
  Arrange();
  const test_support::PtyResult result = RunOnPty(BuildArgs(), "", true);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(Row(11), kGenerated);
}

// A terminal that cannot take escape sequences gets the plain lines.
TEST_F(MarbuildTest, DumbTerminalGetsNoEscape) {
  extra_env_["TERM"] = "dumb";
  Arrange();
  const test_support::PtyResult result = RunOnPty(BuildArgs());
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.output.find('\x1b'), std::string::npos);
  EXPECT_NE(result.output.find("\r\nAll Compile\r\n"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find(std::string("\r\n") + kGenerated + "\r\n"), std::string::npos);
}

}  // namespace
}  // namespace marbuild_test
