// The Unix-style options of marbuild, which come before the designed
// arguments (SOURCE-ROOT and -OS2 or -Win32), and the texts of --help and
// --version.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace build {

struct MarbuildOptions {
  bool help = false;                    // -h, --help
  bool version = false;                 // --version
  bool no_wait = false;                 // --no-wait: no wait for Enter at the end
  bool incremental = false;             // --incremental: the compile output folders are kept
  std::optional<std::string> log_file;  // --log FILE, as given
  std::vector<std::string> arguments;   // the designed arguments after the options
  // "unknown option --x", "option --log needs a value": a usage error.
  std::optional<std::string> error;
};

// Reads the options off the front of `args` (without the program name);
// "--" ends them.
MarbuildOptions ReadMarbuildOptions(const std::vector<std::string>& args);

// The second line of a usage error.
inline constexpr const char kHelpHint[] = "Try 'marbuild --help' for more information.";

// The text of --help, line by line; `program_dir` is where the build log
// goes without --log (ending in "/"; empty for the current directory).
std::vector<std::string> HelpText(const std::string& program_dir);

// "marbuild (QXOrvel) 1.0".
std::string VersionLine();

}  // namespace build
