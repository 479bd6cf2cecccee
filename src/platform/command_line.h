// The options of a command line, read the way GNU tools read them: options
// ("--name", "--name VALUE", "--name=VALUE", "-h") may stand before, between
// and after the other arguments, and "--" ends them. An argument that begins
// with a single dash and is no known option ("-OS2", "-Win32") is an
// operand, so the designed arguments keep their meaning wherever options
// stand.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct KnownOption {
  std::string name;          // as typed: "--log", "--help", "-h"
  bool takes_value = false;  // "--log FILE" or "--log=FILE"
};

struct CommandLine {
  std::map<std::string, std::string> options;  // name -> value ("" for a flag)
  std::vector<std::string> operands;           // every other argument, in order
  // How many of the operands came before a "--" (all of them without one):
  // those after it were named operands by the user.
  std::size_t operands_before_end = 0;
  // Set when the line cannot be taken: "unknown option --x",
  // "option --log needs a value", "option --help takes no value".
  std::optional<std::string> error;

  bool Has(const std::string& name) const { return options.count(name) != 0; }
};

// Reads `args` (without the program name). Every argument that begins with
// "--" before a "--" of its own is an option and must be known; a single
// dash begins an operand unless `known` names the argument ("-h"). The value
// of "--log FILE" is the next argument whatever it looks like.
CommandLine ReadCommandLine(const std::vector<std::string>& args,
                            const std::vector<KnownOption>& known);

}  // namespace platform
