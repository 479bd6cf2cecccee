#include "build/parameters.h"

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

void ShowParamError(platform::Console& console, int code, const std::string& text) {
  std::string message;
  if (code == 2) {
    message = "The OS \"" + text + "\" is unknown.";
  } else {
    message = "QXOrvel-Path \"" + text + "\" not valid.";
  }
  WriteRow(console, kResultRow, "Error: " + message);
}

bool ParseParameters(BuildRun& run, const std::vector<std::string>& args) {
  DirectoryTable& Dirs = run.Dirs;
  // Paths keep their spelling: names are matched case-blind by the file system.
  Dirs.SourcePath = args.empty() ? std::string() : args[0];
  if (Dirs.SourcePath.empty()) {
    ShowParamError(run.console, 3, Dirs.SourcePath);
    return false;
  }
  if (Dirs.SourcePath.back() != '/') Dirs.SourcePath += '/';

  std::string target = args.size() > 1 ? platform::UpperAscii(args[1]).substr(0, 6) : std::string();
  if (target.empty()) target = "-OS2";
  if (target != "-OS2" && target != "-WIN32") {
    ShowParamError(run.console, 2, target);
    return false;
  }
  if (target == "-OS2") {
    Dirs.SkipMarker = "W32";
    Dirs.ResourceExt = ".KRF";
    Dirs.UnitExt = ".KPU";
  } else {
    Dirs.SkipMarker = "OS2";
    Dirs.ResourceExt = ".KRW";
    Dirs.UnitExt = ".KPW";
  }
  Dirs.TargetOS = target.substr(1);

  DeriveDirectories(Dirs);
  // A path that does not fit is refused rather than cut: cut, the entries
  // would all name the source root itself.
  if (!DirectoriesFitShortText(Dirs) ||
      run.fs.Search(Dirs.RTLSourceDir + "System.pas", platform::kAnyEntry).empty()) {
    ShowParamError(run.console, 3, Dirs.SourcePath);
    return false;
  }
  return true;
}

}  // namespace build
