#include "build/parameters.h"

#include "build/build_state.h"
#include "build/console_page.h"
#include "build/short_text.h"
#include "platform/file_system.h"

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

void ShowParamError(int code, const std::string& text) {
  std::string message;
  if (code == 2) {
    message = "The OS \"" + text + "\" is unknown.";
  } else {
    message = "QXOrvel-Path \"" + text + "\" not valid.";
  }
  WriteRow(*Env.console, kResultRow, "Error: " + message);
}

bool ParseParameters(const std::vector<std::string>& args) {
  // Paths keep their spelling: names are matched case-blind by the file system.
  Dirs.SourcePath = args.empty() ? std::string() : args[0];
  if (Dirs.SourcePath.empty()) {
    ShowParamError(3, Dirs.SourcePath);
    return false;
  }
  if (Dirs.SourcePath.back() != '/') Dirs.SourcePath += '/';

  std::string target = args.size() > 1 ? UpperAscii(args[1]).substr(0, 6) : std::string();
  if (target.empty()) target = "-OS2";
  if (target != "-OS2" && target != "-WIN32") {
    ShowParamError(2, target);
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
      Env.fs->Search(Dirs.RTLSourceDir + "System.pas", platform::kAnyEntry).empty()) {
    ShowParamError(3, Dirs.SourcePath);
    return false;
  }
  return true;
}

}  // namespace build
