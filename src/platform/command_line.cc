#include "platform/command_line.h"

#include <algorithm>

namespace platform {

CommandLine ReadCommandLine(const std::vector<std::string>& args,
                            const std::vector<OptionSpec>& specs) {
  CommandLine line;
  std::size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") {
      ++i;
      break;
    }
    const auto spec = std::find_if(specs.begin(), specs.end(),
                                   [&arg](const OptionSpec& s) { return s.name == arg; });
    if (spec == specs.end()) {
      if (arg.rfind("--", 0) == 0) {
        line.error = "unknown option " + arg;
        return line;
      }
      break;  // the first operand
    }
    if (!spec->takes_value) {
      line.options[arg] = "";
      continue;
    }
    if (i + 1 >= args.size()) {
      line.error = "option " + arg + " needs a value";
      return line;
    }
    line.options[arg] = args[++i];
  }
  line.operands.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  return line;
}

}  // namespace platform
