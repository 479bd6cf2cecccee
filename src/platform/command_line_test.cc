/*
 * Checks the command line reader against one fixed table of known options. The first test compares
 * the options and operands of lines that can be taken, and the second compares the exact error
 * text of lines that cannot.
 */
#include "platform/command_line.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

// Entries without a second member keep `takes_value` false, so "--log" is the one option here that
// takes a value.
const std::vector<KnownOption> kKnown = {{"--help"}, {"-h"}, {"--log", true}, {"--no-wait"}};

TEST(ReadCommandLineTest, OptionsStandAnywhereAndDashDashEndsThem) {
  const struct {
    std::vector<std::string> args;
    std::map<std::string, std::string> options;
    std::vector<std::string> operands;
  } cases[] = {
      {{}, {}, {}},
      {{"/src", "-Win32"}, {}, {"/src", "-Win32"}},
      {{"-OS2"}, {}, {"-OS2"}},  // a single dash is an operand
      {{"--no-wait", "--log", "b.log", "/src"}, {{"--no-wait", ""}, {"--log", "b.log"}}, {"/src"}},
      {{"--log", "--help"}, {{"--log", "--help"}}, {}},  // a value may look like an option
      {{"--", "--help"}, {}, {"--help"}},
      {{"-h", "--", "-src"}, {{"-h", ""}}, {"-src"}},
      {{"/src", "--help"}, {{"--help", ""}}, {"/src"}},
      {{"/src", "--no-wait", "-Win32", "--log", "b.log"},
       {{"--no-wait", ""}, {"--log", "b.log"}},
       {"/src", "-Win32"}},
      {{"--log=b.log", "/src"}, {{"--log", "b.log"}}, {"/src"}},
      {{"--log=a=b", "/src"}, {{"--log", "a=b"}}, {"/src"}},  // the first "=" ends the name
      {{"--log=", "/src"}, {{"--log", ""}}, {"/src"}},        // the caller decides on ""
      {{"/src", "--", "--no-wait", "-h"}, {}, {"/src", "--no-wait", "-h"}},
      {{"-j4", "-n"}, {}, {"-j4", "-n"}},  // single dashes are the caller's to judge
  };
  // Both containers are compared whole, so an argument put in the wrong one or stored twice fails
  // the case.
  for (const auto& c : cases) {
    const CommandLine line = ReadCommandLine(c.args, kKnown);
    // The message is evaluated only when the expectation fails, and then `error` holds a text, so
    // the dereference is valid.
    EXPECT_FALSE(line.error) << *line.error;
    EXPECT_EQ(line.options, c.options);
    EXPECT_EQ(line.operands, c.operands);
  }
}

TEST(ReadCommandLineTest, UnknownOptionsAndMissingValuesAreErrors) {
  EXPECT_EQ(ReadCommandLine({"--x", "/src"}, kKnown).error, "unknown option --x");
  EXPECT_EQ(ReadCommandLine({"--help=1"}, kKnown).error, "option --help takes no value");
  // The error names the option without its "=1", because the name is cut off before the lookup.
  EXPECT_EQ(ReadCommandLine({"--x=1", "/src"}, kKnown).error, "unknown option --x");
  EXPECT_EQ(ReadCommandLine({"/src", "-OS2", "--verbose"}, kKnown).error,
            "unknown option --verbose");
  EXPECT_EQ(ReadCommandLine({"/src", "--log"}, kKnown).error, "option --log needs a value");
  // "--no-wait" is accepted first; the error comes from "--log", which has no argument after it.
  EXPECT_EQ(ReadCommandLine({"--no-wait", "--log"}, kKnown).error, "option --log needs a value");
}

}  // namespace
}  // namespace platform
