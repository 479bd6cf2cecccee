/*
 * Walks the arguments once, storing options until an operand, "--" or an error stops it, and takes
 * what is left from that index as operands.
 */
#include "platform/command_line.h"

#include <algorithm>

namespace platform {

CommandLine ReadCommandLine(const std::vector<std::string>& args,
                            const std::vector<KnownOption>& known) {
  CommandLine line;
  std::size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") {
      // Steps past "--" so that it does not become an operand itself.
      ++i;
      break;
    }
    const auto option = std::find_if(known.begin(), known.end(),
                                     [&arg](const KnownOption& o) { return o.name == arg; });
    if (option == known.end()) {
      if (arg.rfind("--", 0) == 0) {
        line.error = "unknown option " + arg;
        return line;
      }
      break;  // the first operand
    }
    if (!option->takes_value) {
      line.options[arg] = "";
      continue;
    }
    if (i + 1 >= args.size()) {
      line.error = "option " + arg + " needs a value";
      return line;
    }
    // Taken whatever it looks like, and the loop then skips it; an option given twice keeps its
    // last value.
    line.options[arg] = args[++i];
  }
  line.operands.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  return line;
}

}  // namespace platform
