/*
 * Turns the arguments into a MarbuildOptions and supplies the texts of --help and --version;
 * nothing here prints or looks at the disk. ReadMarbuildOptions has the line split by
 * platform::ReadCommandLine, copies the flags and then applies the rules that join several
 * options. A bad line comes back with error set, which RunMarbuild tests before help, version and
 * check. Whether a first argument such as -j4 is a folder is left to DashedRootError, which needs
 * the file system.
 */
#include "build/options.h"

#include "platform/command_line.h"

namespace build {

MarbuildOptions ReadMarbuildOptions(const std::vector<std::string>& args) {
  // Only --log takes a value. -OS2 and -Win32 are not listed: they come back as operands, for the
  // build to judge.
  const platform::CommandLine line = platform::ReadCommandLine(args, {{"-h"},
                                                                      {"--help"},
                                                                      {"--version"},
                                                                      {"--no-wait"},
                                                                      {"--incremental"},
                                                                      {"--check"},
                                                                      {"--warnings"},
                                                                      {"--log", true}});
  MarbuildOptions options;
  if (line.error) {
    // The flags keep their defaults here, so "--help --x" is a usage error and shows no help.
    options.error = line.error;
    return options;
  }
  options.help = line.Has("-h") || line.Has("--help");
  options.version = line.Has("--version");
  options.no_wait = line.Has("--no-wait");
  options.incremental = line.Has("--incremental");
  options.check = line.Has("--check");
  options.warnings = line.Has("--warnings");
  if (line.Has("--log")) {
    const std::string& file = line.options.at("--log");
    // An empty name names no file: as good as no value.
    if (file.empty()) {
      options.error = "option --log needs a value";
      return options;
    }
    options.log_file = file;
  }
  options.arguments = line.operands;
  // True for "-- -src", where no operand stands before the "--"; false for "/src -- -OS2", where
  // one does. DashedRootError then accepts a root that begins with "-".
  options.root_after_dash_dash = line.operands_before_end == 0 && !line.operands.empty();
  // --no-wait is left out on purpose of this rule: alone it still leads to the usage page.
  const bool for_a_build =
      options.log_file || options.incremental || options.check || options.warnings;
  // "--log /src" takes /src as the file and leaves no operand, so it ends here. With --help or
  // --version no root is needed.
  if (for_a_build && options.arguments.empty() && !options.help && !options.version) {
    options.error = "missing SOURCE-ROOT";
  }
  return options;
}

std::vector<std::string> HelpText(const std::string& program_dir) {
  // The names are simply joined, so program_dir must end in "/": "/prog/" gives
  // /prog/MARBUILD.LOG.
  const std::string log =
      program_dir.empty() ? "MARBUILD.LOG in the current directory" : program_dir + "MARBUILD.LOG";
  // One element for each line, without a line break, since the caller writes them one by one. The
  // options and exit codes are repeated here by hand: a change to the table in ReadMarbuildOptions
  // or to the kExit constants needs one here too.
  return {
      "Usage: marbuild [OPTION]... SOURCE-ROOT [-OS2|-Win32]",
      "Rebuilds the QXOrvel development system from the source tree below SOURCE-ROOT,",
      "with the compiler libraries that lie beside the marbuild executable.",
      "",
      "Arguments:",
      "  SOURCE-ROOT  the root of the source tree, which holds",
      "               Library/Source/RTL/System.pas",
      "  -OS2         build for the OS/2 target (the default)",
      "  -Win32       build for the Win32 target",
      "",
      "Options, anywhere on the line:",
      "  --log FILE, --log=FILE",
      "               write the build log to FILE, taken as given, instead of",
      "               MARBUILD.LOG in the program directory",
      "  --no-wait    end without waiting for Enter",
      "  --incremental",
      "               keep the compile output folders of the last build, so that",
      "               the compiler recompiles only what changed and what depends",
      "               on it; the results are those of a whole build",
      "  --check      build nothing: report every problem of the tree and the",
      "               program folder that would fail the build, one line each on",
      "               standard error; exit code 0 when there is none",
      "  --warnings   also list every compiler warning on standard error, as",
      "               FILE:LINE:COLUMN: warning: TEXT, after the verdict",
      "  -h, --help   show this text and exit",
      "  --version    show the version and exit",
      "  --           end of the options (for a SOURCE-ROOT that begins with \"-\")",
      "",
      "Without arguments marbuild shows its usage page and waits for Enter.",
      "It waits for Enter after the verdict too, unless --no-wait is given or",
      "standard input is no terminal.",
      "The build log goes to " + log + " unless --log is given;",
      "when that folder cannot be written, to $XDG_STATE_HOME/qxorvel/MARBUILD.LOG",
      "(~/.local/state/qxorvel/MARBUILD.LOG), as standard error then says.",
      "Why a build failed, the number of compiler warnings and a build log that",
      "could not be written are told on standard error, after the verdict.",
      "",
      "Exit codes:",
      "  0  QXOrvel generated, or the usage page was shown",
      "  1  QXOrvel not generated, or an error that ended the run",
      "     (\"Program is terminated.\")",
      "  1  with --check: a problem that would fail the build",
      "  2  usage error: an unknown option, --log without its file name, or an",
      "     option of a build without SOURCE-ROOT",
      "  128+N  ended by signal N (SIGINT, SIGTERM or SIGHUP) after its cleanup",
  };
}

// The tests compare this text literally, and the version in the banner separately, so a new
// version number touches both.
std::string VersionLine() { return "marbuild (QXOrvel) 1.0"; }

}  // namespace build
