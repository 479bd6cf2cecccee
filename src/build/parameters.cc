/*
 * Checks the build's arguments and writes the console texts around them. CheckParameters works
 * silently: it takes the root, chooses the target, derives the directories and looks for
 * System.pas below the root. ParseParameters runs it on the run's own table and, on failure, sends
 * one message both to the result row and to the run's Reasons.
 */
#include "build/parameters.h"

#include "build/build_reasons.h"
#include "build/console_page.h"
#include "platform/ascii_case.h"
#include "platform/file_system.h"
#include "platform/short_text.h"

namespace build {

std::string VersionPlatform() { return " for OS/2"; }

void ShowBanner(platform::Console& console) {
  console.WriteLine("QXOrvel Marbuild Version 1.0 " + VersionPlatform());
  console.WriteLine(std::string(71, '-'));
  console.EndLine();
}

void ShowUsage(platform::Console& console) {
  console.WriteLine("Usage: Marbuild Source-Path [Options]");
  console.EndLine();
  console.WriteLine("Options are:");
  console.WriteLine("  -OS2    OS/2 Target (default)");
  console.WriteLine("  -Win32  Win32 Target");
}

std::string ParamErrorMessage(int code, const std::string& text) {
  if (code == 2) return "The OS \"" + text + "\" is unknown.";
  return "QXOrvel-Path \"" + text + "\" not valid.";
}

void ShowParamError(platform::Console& console, int code, const std::string& text) {
  WriteRow(console, kResultRow, "Error: " + ParamErrorMessage(code, text));
}

namespace {

// The error row, and the same message for standard error.
bool Rejected(BuildRun& run, int code, const std::string& text) {
  ShowParamError(run.console, code, text);
  run.Reasons.push_back(ActionFailureLine(ParamErrorMessage(code, text), ""));
  return false;
}

}  // namespace

bool CheckParameters(platform::FileSystem& fs, const std::vector<std::string>& args,
                     DirectoryTable* table, ParamError* error) {
  DirectoryTable& Dirs = *table;
  const auto reject = [error](int code, const std::string& text) {
    *error = {code, text};
    return false;
  };
  // Paths keep their spelling: names are matched case-blind by the file system.
  Dirs.SourcePath = args.empty() ? std::string() : args[0];
  // Tested before back() below, which is undefined on an empty string.
  if (Dirs.SourcePath.empty()) return reject(3, Dirs.SourcePath);
  if (Dirs.SourcePath.back() != '/') Dirs.SourcePath += '/';

  // Only six characters count, the length of "-WIN32": "-win32abc" becomes "-WIN32" and passes,
  // while "-os2x" becomes "-OS2X" and is refused. An empty second argument falls to the default
  // like a missing one.
  std::string target = args.size() > 1 ? platform::UpperAscii(args[1]).substr(0, 6) : std::string();
  if (target.empty()) target = "-OS2";
  if (target != "-OS2" && target != "-WIN32") return reject(2, target);
  if (target == "-OS2") {
    Dirs.SkipMarker = "W32";
    Dirs.ResourceExt = ".KRF";
    Dirs.UnitExt = ".KPU";
  } else {
    Dirs.SkipMarker = "OS2";
    Dirs.ResourceExt = ".KRW";
    Dirs.UnitExt = ".KPW";
  }
  // Dropping the dash gives the name used in target folders, as in "Bin/OS2/", so it is set before
  // the directories are derived.
  Dirs.TargetOS = target.substr(1);

  DeriveDirectories(Dirs);
  // The entries are kept whole at any length: only a compile request to a
  // library that takes just the designed block can fail for length.
  if (fs.Search(Dirs.RTLSourceDir + "System.pas", platform::kAnyEntry).empty()) {
    // The slash was added by now, so "/elsewhere" is reported as "/elsewhere/"; the table stays
    // filled although the check failed.
    return reject(3, Dirs.SourcePath);
  }
  return true;
}

bool ParseParameters(BuildRun& run, const std::vector<std::string>& args) {
  ParamError error;
  if (CheckParameters(run.fs, args, &run.Dirs, &error)) return true;
  return Rejected(run, error.code, error.text);
}

}  // namespace build
