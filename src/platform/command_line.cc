/*
 * Sorts program arguments into options and operands in one pass from left to right. Each argument
 * is looked up in the caller's table of known options. The first one that cannot be taken sets the
 * error and ends the reading, with what was read before it still in the result.
 */
#include "platform/command_line.h"

#include <algorithm>

namespace platform {

namespace {

const KnownOption* Find(const std::vector<KnownOption>& known, const std::string& name) {
  const auto option = std::find_if(known.begin(), known.end(),
                                   [&name](const KnownOption& o) { return o.name == name; });
  return option == known.end() ? nullptr : &*option;
}

}  // namespace

CommandLine ReadCommandLine(const std::vector<std::string>& args,
                            const std::vector<KnownOption>& known) {
  CommandLine line;
  // The largest value stands for "no -- seen"; the min at the end turns it into the number of
  // operands.
  line.operands_before_end = static_cast<std::size_t>(-1);
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") {
      line.operands_before_end = line.operands.size();
      line.operands.insert(line.operands.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                           args.end());
      break;
    }
    const bool long_option = arg.rfind("--", 0) == 0;
    // Only a long option is split at "=", so "-a=b" is looked up whole. With npos, substr takes
    // the entire argument.
    const std::size_t equals = long_option ? arg.find('=') : std::string::npos;
    const std::string name = arg.substr(0, equals);
    const KnownOption* option = Find(known, name);
    if (option == nullptr) {
      if (long_option) {
        line.error = "unknown option " + name;
        return line;
      }
      line.operands.push_back(arg);  // "-OS2", a folder
      continue;
    }
    if (!option->takes_value) {
      if (equals != std::string::npos) {
        line.error = "option " + name + " takes no value";
        return line;
      }
      line.options[name] = "";
      continue;
    }
    if (equals != std::string::npos) {
      line.options[name] = arg.substr(equals + 1);
      continue;
    }
    if (i + 1 >= args.size()) {
      line.error = "option " + name + " needs a value";
      return line;
    }
    // The step of `i` uses up the value, so a "--" here is a value and does not end the options.
    line.options[name] = args[++i];
  }
  line.operands_before_end = std::min(line.operands_before_end, line.operands.size());
  return line;
}

}  // namespace platform
