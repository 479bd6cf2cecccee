// The options of a command line, read the way Unix tools read them: options
// ("--name", "--name VALUE", "-h") come before the other arguments, "--" ends
// them, and the first argument that is no option ends them too, so that the
// designed arguments ("-OS2", "-Win32") keep their place behind the source
// root.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct KnownOption {
  std::string name;          // as typed: "--log", "--help", "-h"
  bool takes_value = false;  // the next argument is its value
};

struct CommandLine {
  std::map<std::string, std::string> options;  // name -> value ("" for a flag)
  std::vector<std::string> operands;           // everything after the options
  // Set when the line cannot be taken: "unknown option --x",
  // "option --log needs a value".
  std::optional<std::string> error;

  bool Has(const std::string& name) const { return options.count(name) != 0; }
};

// Reads `args` (without the program name). Only an argument that begins with
// "--" is taken for an option unless `known` names it ("-h"): a single dash
// begins an operand such as "-OS2".
CommandLine ReadCommandLine(const std::vector<std::string>& args,
                            const std::vector<KnownOption>& known);

}  // namespace platform
