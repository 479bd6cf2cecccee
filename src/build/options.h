// The GNU-style options of marbuild, which may stand anywhere among the
// designed arguments (SOURCE-ROOT and -OS2 or -Win32), and the texts of
// --help and --version.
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
  bool check = false;                   // --check: report what would fail the build, build nothing
  bool warnings = false;                // --warnings: list the compiler warnings on standard error
  std::optional<std::string> log_file;  // --log FILE, as given
  std::vector<std::string> arguments;   // the designed arguments, in order
  bool root_after_dash_dash = false;    // SOURCE-ROOT came after "--"
  // "unknown option --x", "option --log needs a value": a usage error.
  std::optional<std::string> error;
};

// Reads the options from anywhere in `args` (without the program name);
// "--" ends them. An option that only means something for a build (--log,
// --incremental, --check, --warnings) without a SOURCE-ROOT is a usage error,
// so that "--log ROOT" with the file name forgotten builds nothing.
MarbuildOptions ReadMarbuildOptions(const std::vector<std::string>& args);

// The usage error of a first argument that begins with "-" and is neither a
// known option nor a folder that exists ("-j4", "-OS2" without a root); none
// otherwise, and none for a root given after "--". `is_directory` tells
// whether a path names a folder.
template <typename IsDirectory>
std::optional<std::string> DashedRootError(const MarbuildOptions& options,
                                           IsDirectory is_directory) {
  const std::vector<std::string>& arguments = options.arguments;
  if (options.root_after_dash_dash) return std::nullopt;
  if (arguments.empty() || arguments[0].size() < 2 || arguments[0][0] != '-') return std::nullopt;
  if (is_directory(arguments[0])) return std::nullopt;
  return "unknown option " + arguments[0];
}

// The second line of a usage error.
inline constexpr const char kHelpHint[] = "Try 'marbuild --help' for more information.";

// The text of --help, line by line; `program_dir` is where the build log
// goes without --log (ending in "/"; empty for the current directory).
std::vector<std::string> HelpText(const std::string& program_dir);

// "marbuild (QXOrvel) 1.0".
std::string VersionLine();

}  // namespace build
