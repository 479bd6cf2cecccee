/*
 * Pins down how the command line of marbuild is read and what its help says. Most tests are
 * tables: a row's arguments go through ReadMarbuildOptions, and the flags, remaining arguments and
 * error that come back are compared with the row's. DashedRootError is a second step that works on
 * the result of the first, here with a predicate in place of a look at the disk. The help tests
 * compare whole lines, so new wording or line breaks in the help must be followed here.
 */
#include "build/options.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace build {
namespace {

// Rows with an unknown or misused option expect no trace of what was read before it: --no-wait
// --verbose /src gives no_wait false, no arguments and just the error. The row with the missing
// root differs: it keeps no_wait and the log file my beside its error.
TEST(ReadMarbuildOptionsTest, OptionsStandAnywhereAmongTheDesignedArguments) {
  const struct {
    std::vector<std::string> args;
    bool help, version, no_wait;
    // Stays nullopt without --log. An empty name is not a value: both --log= and --log followed by
    // an empty text expect an error.
    std::optional<std::string> log_file;
    std::vector<std::string> arguments;
    std::optional<std::string> error;
  } cases[] = {
      {{}, false, false, false, std::nullopt, {}, std::nullopt},
      {{"/src", "-Win32"}, false, false, false, std::nullopt, {"/src", "-Win32"}, std::nullopt},
      {{"-h"}, true, false, false, std::nullopt, {}, std::nullopt},
      {{"--help", "/src"}, true, false, false, std::nullopt, {"/src"}, std::nullopt},
      {{"--version"}, false, true, false, std::nullopt, {}, std::nullopt},
      {{"--no-wait", "--log", "my.log", "/src", "-OS2"},
       false,
       false,
       true,
       "my.log",
       {"/src", "-OS2"},
       std::nullopt},
      {{"--no-wait"}, false, false, true, std::nullopt, {}, std::nullopt},
      // A root that begins with "-" after "--"; later arguments are never options.
      {{"--", "-root", "-OS2"}, false, false, false, std::nullopt, {"-root", "-OS2"}, std::nullopt},
      {{"/src", "--help"}, true, false, false, std::nullopt, {"/src"}, std::nullopt},
      {{"/src", "--no-wait"}, false, false, true, std::nullopt, {"/src"}, std::nullopt},
      {{"/src", "-Win32", "--log=my.log", "--no-wait"},
       false,
       false,
       true,
       "my.log",
       {"/src", "-Win32"},
       std::nullopt},
      {{"/src", "--log", "my.log", "-OS2"},
       false,
       false,
       false,
       "my.log",
       {"/src", "-OS2"},
       std::nullopt},
      // The file name forgotten: the root would be taken for it, and nothing built.
      {{"--no-wait", "--log", "my"}, false, false, true, "my", {}, "missing SOURCE-ROOT"},
      {{"/src", "--", "--no-wait"},
       false,
       false,
       false,
       std::nullopt,
       {"/src", "--no-wait"},
       std::nullopt},
      {{"/src", "--Win32"}, false, false, false, std::nullopt, {}, "unknown option --Win32"},
      {{"--no-wait=yes", "/src"},
       false,
       false,
       false,
       std::nullopt,
       {},
       "option --no-wait takes no value"},
      {{"--log=", "/src"}, false, false, false, std::nullopt, {}, "option --log needs a value"},
      {{"-OS2"}, false, false, false, std::nullopt, {"-OS2"}, std::nullopt},
      {{"--x"}, false, false, false, std::nullopt, {}, "unknown option --x"},
      {{"--no-wait", "--verbose", "/src"},
       false,
       false,
       false,
       std::nullopt,
       {},
       "unknown option --verbose"},
      {{"--log"}, false, false, false, std::nullopt, {}, "option --log needs a value"},
      {{"--log", ""}, false, false, false, std::nullopt, {}, "option --log needs a value"},
  };
  for (const auto& c : cases) {
    std::string line;
    // The brackets make an empty argument visible in a failure message: --log followed by an empty
    // text prints as [--log][].
    for (const std::string& arg : c.args) line += "[" + arg + "]";
    const MarbuildOptions options = ReadMarbuildOptions(c.args);
    EXPECT_EQ(options.help, c.help) << line;
    EXPECT_EQ(options.version, c.version) << line;
    EXPECT_EQ(options.no_wait, c.no_wait) << line;
    EXPECT_EQ(options.log_file, c.log_file) << line;
    EXPECT_EQ(options.arguments, c.arguments) << line;
    EXPECT_EQ(options.error, c.error) << line;
  }
}

// Options must be spelled in full: --increment is unknown, not short for --incremental. After --
// the same word is an argument, so the flag stays off and --incremental is passed on. Alone it is
// an error, unlike --no-wait alone, yet the flag still reads true.
TEST(ReadMarbuildOptionsTest, IncrementalIsAnOptionAnywhere) {
  const struct {
    std::vector<std::string> args;
    bool incremental;
    std::vector<std::string> arguments;
    std::optional<std::string> error;
  } cases[] = {
      {{"/src"}, false, {"/src"}, std::nullopt},
      {{"--incremental", "/src"}, true, {"/src"}, std::nullopt},
      {{"--incremental", "--no-wait", "/src", "-Win32"}, true, {"/src", "-Win32"}, std::nullopt},
      {{"--log", "x.log", "--incremental", "/src"}, true, {"/src"}, std::nullopt},
      {{"--incremental"}, true, {}, "missing SOURCE-ROOT"},
      {{"/src", "--incremental"}, true, {"/src"}, std::nullopt},
      {{"/src", "-Win32", "--incremental"}, true, {"/src", "-Win32"}, std::nullopt},
      {{"--", "--incremental"}, false, {"--incremental"}, std::nullopt},
      {{"--incremental=yes", "/src"}, false, {}, "option --incremental takes no value"},
      {{"--increment", "/src"}, false, {}, "unknown option --increment"},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const std::string& arg : c.args) line += "[" + arg + "]";
    const MarbuildOptions options = ReadMarbuildOptions(c.args);
    EXPECT_EQ(options.incremental, c.incremental) << line;
    EXPECT_EQ(options.arguments, c.arguments) << line;
    EXPECT_EQ(options.error, c.error) << line;
  }
}

// An option between the root and the target is taken out and the order of the rest is kept: /src
// --check -Win32 leaves /src and -Win32.
TEST(ReadMarbuildOptionsTest, CheckAndWarningsNeedARoot) {
  const MarbuildOptions check = ReadMarbuildOptions({"/src", "--check", "-Win32"});
  EXPECT_TRUE(check.check);
  EXPECT_FALSE(check.warnings);
  EXPECT_EQ(check.arguments, (std::vector<std::string>{"/src", "-Win32"}));
  EXPECT_TRUE(ReadMarbuildOptions({"--warnings", "/src"}).warnings);
  EXPECT_EQ(ReadMarbuildOptions({"--check"}).error, "missing SOURCE-ROOT");
  EXPECT_EQ(ReadMarbuildOptions({"--warnings"}).error, "missing SOURCE-ROOT");
  // The error is an optional, so this asks that none is set at all, not that its text is empty.
  EXPECT_FALSE(ReadMarbuildOptions({"--check", "--help"}).error);  // help needs none
}

// A dashed first argument passes when the predicate knows it as a folder or when it follows --. In
// --no-wait -x -- -OS2 the -x stands before the --, so it is still refused. A lone -OS2 gets
// through ReadMarbuildOptions without an error and is caught only at this step.
TEST(DashedRootErrorTest, AFirstArgumentWithADashMustBeAFolder) {
  // Only -tree counts as a folder here, so the rows with "-" and with the empty text must pass
  // although the predicate denies them.
  const auto folder = [](const std::string& path) { return path == "-tree"; };
  const struct {
    std::vector<std::string> args;
    std::optional<std::string> error;
  } cases[] = {
      {{}, std::nullopt},
      {{"/src", "-j4"}, std::nullopt},  // the second is the target, judged by the build
      {{"-tree", "-OS2"}, std::nullopt},
      {{"-j4", "/src"}, "unknown option -j4"},
      {{"-n"}, "unknown option -n"},
      {{"-OS2"}, "unknown option -OS2"},
      {{"--no-wait", "-x", "--", "-OS2"}, "unknown option -x"},
      {{"--", "-src"}, std::nullopt},  // named an operand: the build judges it
      {{"--no-wait", "--", "-src", "-OS2"}, std::nullopt},
      {{"-"}, std::nullopt},  // a folder named "-" as the shells write it
      {{""}, std::nullopt},
  };
  for (const auto& c : cases) {
    // Only the first argument labels a failure; the row without arguments has none to index, hence
    // the test for empty.
    EXPECT_EQ(DashedRootError(ReadMarbuildOptions(c.args), folder), c.error)
        << (c.args.empty() ? "" : c.args[0]);
  }
}

TEST(HelpTextTest, SaysWhereTheLogGoes) {
  // Matches a whole line, not a part of one, so the point where the help text wraps belongs to the
  // expectation.
  const auto says = [](const std::vector<std::string>& text, const std::string& line) {
    for (const std::string& l : text) {
      if (l == line) return true;
    }
    return false;
  };
  EXPECT_TRUE(says(HelpText("/usr/lib/qxorvel/"),
                   "The build log goes to /usr/lib/qxorvel/MARBUILD.LOG unless --log is given;"));
  // Without a program folder the text must name the current directory instead of showing a bare
  // file name.
  EXPECT_TRUE(says(HelpText(""),
                   "The build log goes to MARBUILD.LOG in the current directory unless --log is "
                   "given;"));
  EXPECT_EQ(HelpText("/p/").front(), "Usage: marbuild [OPTION]... SOURCE-ROOT [-OS2|-Win32]");
  EXPECT_EQ(VersionLine(), "marbuild (QXOrvel) 1.0");
}

}  // namespace
}  // namespace build
