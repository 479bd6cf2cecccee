// The options of the real marbuild: --help, -h, --version and usage errors
// end at once, on a terminal and in a pipe; --no-wait ends without the wait
// for Enter; --log FILE writes the log there.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "marbuild_fixture.h"
#include "support/files.h"

namespace marbuild_test {
namespace {

using test_support::FileExists;

constexpr char kHint[] = "Try 'marbuild --help' for more information.";

struct EndAtOnceCase {
  const char* name;
  std::vector<std::string> args;  // "ROOT" stands for the source root
  int exit_code;
  const char* out_file;          // expected/ file of standard output, or nullptr
  std::vector<std::string> out;  // otherwise these lines
  std::vector<std::string> err;
};

void PrintTo(const EndAtOnceCase& c, std::ostream* out) { *out << c.name; }

const EndAtOnceCase kEndAtOnce[] = {
    {"Help", {"--help"}, 0, "help.txt", {}, {}},
    {"ShortHelpBeforeTheRoot", {"-h", "ROOT"}, 0, "help.txt", {}, {}},
    {"Version", {"--version"}, 0, nullptr, {"marbuild (QXOrvel) 1.0"}, {}},
    {"UnknownOption", {"--x", "ROOT"}, 2, nullptr, {}, {"marbuild: unknown option --x", kHint}},
    {"LogWithoutValue", {"--log"}, 2, nullptr, {}, {"marbuild: option --log needs a value", kHint}},
    // Options stand anywhere, so they are judged anywhere.
    {"HelpAfterTheRoot", {"ROOT", "-Win32", "--help"}, 0, "help.txt", {}, {}},
    {"UnknownOptionAfterTheRoot",
     {"ROOT", "--no-wiat"},
     2,
     nullptr,
     {},
     {"marbuild: unknown option --no-wiat", kHint}},
    {"UnknownOptionAfterTheTarget",
     {"ROOT", "-OS2", "--x=1"},
     2,
     nullptr,
     {},
     {"marbuild: unknown option --x", kHint}},
    {"LogWithoutValueAfterTheRoot",
     {"ROOT", "--log"},
     2,
     nullptr,
     {},
     {"marbuild: option --log needs a value", kHint}},
    {"EmptyLogValue",
     {"--log=", "ROOT"},
     2,
     nullptr,
     {},
     {"marbuild: option --log needs a value", kHint}},
    {"FlagWithAValue",
     {"--no-wait=yes", "ROOT"},
     2,
     nullptr,
     {},
     {"marbuild: option --no-wait takes no value", kHint}},
    // The file name forgotten: the root is taken for it and nothing is left to build.
    {"LogNameForgotten",
     {"--no-wait", "--log", "ROOT"},
     2,
     nullptr,
     {},
     {"marbuild: missing SOURCE-ROOT", kHint}},
    {"TargetWithTwoDashes",
     {"ROOT", "--Win32"},
     2,
     nullptr,
     {},
     {"marbuild: unknown option --Win32", kHint}},
    // Options of other tools in the place of the root.
    {"ShortOptionAsRoot", {"-j4", "ROOT"}, 2, nullptr, {}, {"marbuild: unknown option -j4", kHint}},
    {"DryRunFlagAsRoot", {"-n"}, 2, nullptr, {}, {"marbuild: unknown option -n", kHint}},
    {"TargetAsRoot", {"-Win32"}, 2, nullptr, {}, {"marbuild: unknown option -Win32", kHint}},
    {"CheckWithoutRoot", {"--check"}, 2, nullptr, {}, {"marbuild: missing SOURCE-ROOT", kHint}},
};

class EndAtOnceTest : public MarbuildTest, public testing::WithParamInterface<EndAtOnceCase> {
 protected:
  std::vector<std::string> Args() const {
    std::vector<std::string> args = GetParam().args;
    for (std::string& arg : args) {
      if (arg == "ROOT") arg = root_arg_;
    }
    return args;
  }
  std::vector<std::string> Out() const {
    const EndAtOnceCase& c = GetParam();
    return c.out_file != nullptr ? Substitute(Baseline(c.out_file), Values()) : c.out;
  }
  // Nothing read, compiled or written: the tree and the program folder are
  // as arranged.
  void ExpectNothingTouched() const {
    EXPECT_FALSE(LogExists());
    EXPECT_TRUE(Calls().empty());
    EXPECT_TRUE(FileExists(Disk("Compiler/Output/OS2/Stale.txt")));
  }
};

std::string Lines(const std::vector<std::string>& lines, const char* end) {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

// No input at all: a wait for Enter would hang until the guard ends the run.
TEST_P(EndAtOnceTest, OnATerminal) {
  const EndAtOnceCase& c = GetParam();
  timeout_seconds_ = 20;
  Arrange();

  const test_support::PtyResult result = RunOnPty(Args(), "");

  EXPECT_EQ(result.exit_code, c.exit_code);
  EXPECT_EQ(result.output.find('\x1b'), std::string::npos);  // the screen is not cleared
  EXPECT_EQ(result.output, Lines(Out(), "\r\n") + Lines(c.err, "\r\n"));
  ExpectNothingTouched();
}

TEST_P(EndAtOnceTest, InAPipe) {
  const EndAtOnceCase& c = GetParam();
  timeout_seconds_ = 20;
  Arrange();

  const test_support::PipedResult result =
      RunPiped(Args(), "", /*close_stdin=*/false, /*hold_stdin=*/true);

  EXPECT_EQ(result.exit_code, c.exit_code);
  EXPECT_EQ(result.out, Lines(Out(), "\n"));
  EXPECT_EQ(result.err, Lines(c.err, "\n"));
  ExpectNothingTouched();
}

INSTANTIATE_TEST_SUITE_P(Marbuild, EndAtOnceTest, testing::ValuesIn(kEndAtOnce),
                         [](const testing::TestParamInfo<EndAtOnceCase>& info) {
                           return std::string(info.param.name);
                         });

struct NoWaitCase {
  const char* name;
  bool build;  // with the source root; otherwise the usage page
  int row;
  const char* text;
};

void PrintTo(const NoWaitCase& c, std::ostream* out) { *out << c.name; }

const NoWaitCase kNoWait[] = {
    {"Build", true, 11, kGenerated},
    {"UsagePage", false, 8, "  -Win32  Win32 Target"},
};

class NoWaitTest : public MarbuildTest, public testing::WithParamInterface<NoWaitCase> {};

// Nothing is typed and the terminal stays open: only a run that does not
// wait ends.
TEST_P(NoWaitTest, EndsWithoutInputOnATerminal) {
  const NoWaitCase& c = GetParam();
  timeout_seconds_ = 20;
  Arrange();
  std::vector<std::string> args = c.build ? BuildArgs() : std::vector<std::string>{};
  args.insert(args.begin(), "--no-wait");

  const test_support::PtyResult result = RunOnPty(args, "");

  EXPECT_EQ(result.exit_code, 0);
  ExpectBanner();
  EXPECT_EQ(Row(c.row), c.text);
  EXPECT_EQ(LogExists(), c.build);
}

INSTANTIATE_TEST_SUITE_P(Marbuild, NoWaitTest, testing::ValuesIn(kNoWait),
                         [](const testing::TestParamInfo<NoWaitCase>& info) {
                           return std::string(info.param.name);
                         });

// Wherever the options stand, and in either form, the build is the same:
// the whole designed log, at the place the options name.
struct AnywhereCase {
  const char* name;
  std::vector<std::string> args;  // "ROOT" stands for the source root
  const char* log;                // relative to the temp folder; nullptr: MARBUILD.LOG
  const char* target;             // "OS2" or "WIN32"
};

void PrintTo(const AnywhereCase& c, std::ostream* out) { *out << c.name; }

const AnywhereCase kAnywhere[] = {
    {"NoWaitAfterTheRoot", {"ROOT", "--no-wait"}, nullptr, "OS2"},
    {"NoWaitAfterTheTarget", {"ROOT", "-Win32", "--no-wait"}, nullptr, "WIN32"},
    {"LogWithEquals", {"--log=b.log", "ROOT"}, "b.log", "OS2"},
    {"LogAfterTheRoot", {"ROOT", "--log", "b.log", "-Win32"}, "b.log", "WIN32"},
    {"LogWithEqualsLast", {"ROOT", "-OS2", "--no-wait", "--log=b.log"}, "b.log", "OS2"},
    {"DashDashBeforeTheTarget", {"--no-wait", "ROOT", "--", "-Win32"}, nullptr, "WIN32"},
};

class AnywhereTest : public MarbuildTest, public testing::WithParamInterface<AnywhereCase> {};

// Standard input stays open and nothing is typed: the run ends by itself,
// as no one could press Enter.
TEST_P(AnywhereTest, BuildsAsWithTheOptionsInFront) {
  const AnywhereCase& c = GetParam();
  target_ = c.target;
  timeout_seconds_ = 30;
  SetUpProgram();
  MakeTree(c.target);
  WriteScript();
  std::vector<std::string> args = c.args;
  for (std::string& arg : args) {
    if (arg == "ROOT") arg = root_arg_;
  }

  const test_support::PipedResult result = RunPiped(args, "", false, /*hold_stdin=*/true);

  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out.substr(result.out.rfind('\n', result.out.size() - 2) + 1),
            std::string(kGenerated) + "\n");
  std::vector<std::string> expected =
      Baseline(std::string(c.target) == "OS2" ? "full_build_os2.log" : "full_build_win32.log");
  if (c.log == nullptr) {
    ExpectRecords(LogRecords(), Substitute(expected, Values()));
  } else {
    EXPECT_FALSE(LogExists());
    expected.front() = "Log gestartet: " + base_ + "/" + c.log;
    expected.back() = "Log gestoppt: " + base_ + "/" + c.log;
    ExpectRecords(LogRecordsOf(base_ + "/" + c.log), Substitute(expected, Values()));
  }
}

INSTANTIATE_TEST_SUITE_P(Marbuild, AnywhereTest, testing::ValuesIn(kAnywhere),
                         [](const testing::TestParamInfo<AnywhereCase>& info) {
                           return std::string(info.param.name);
                         });

// A source root that begins with "-" and exists is a root, not an option.
TEST_F(MarbuildTest, DashedRootThatExistsBuilds) {
  root_arg_ = "-tree";
  disk_root_ = base_ + "/-tree";
  Arrange();

  const test_support::PipedResult result = RunPiped({"-tree"}, "", false, /*hold_stdin=*/true);

  EXPECT_EQ(result.exit_code, 0) << result.err;
  ExpectBuiltTree();
}

// The name is taken as given, against the current directory: no capitals,
// no extension, and no MARBUILD.LOG beside the program.
TEST_F(MarbuildTest, LogOptionWritesTheNamedFileInsteadOfMarbuildLog) {
  Arrange();

  const test_support::PipedResult result = RunPiped({"--log", "build-log.txt", root_arg_}, "\n");

  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_FALSE(LogExists());
  EXPECT_FALSE(FileExists(base_ + "/BUILD-LOG.TXT"));
  std::vector<std::string> expected = Baseline("full_build_os2.log");
  expected.front() = "Log gestartet: " + base_ + "/build-log.txt";
  expected.back() = "Log gestoppt: " + base_ + "/build-log.txt";
  ExpectRecords(LogRecordsOf(base_ + "/build-log.txt"), Substitute(expected, Values()));
}

}  // namespace
}  // namespace marbuild_test
