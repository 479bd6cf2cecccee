#include "build/file_operations.h"

#include "build/console_page.h"
#include "platform/file_system.h"
#include "platform/short_text.h"

namespace build {

using platform::FitsShortText;

void LogAction(BuildRun& run, const std::string& Label, const std::string& Text) {
  run.WriteLog(platform::ShortText(Label + ":" + Text));
}

bool CopyFile(BuildRun& run, const std::string& Source, const std::string& Target) {
  LogAction(run, "Copy", Source + " --> " + Target);
  ShowStatus(run.console, "Copy-File: " + Source);
  // A name that does not fit is not acted on under a cut, different name.
  if (!FitsShortText(Source) || !FitsShortText(Target)) return false;
  run.fs.DeleteFile(Target);
  return run.fs.CopyFile(Source, Target);
}

bool MakeDir(BuildRun& run, const std::string& Path, bool Clean) {
  LogAction(run, "mkDir", Path);
  if (!FitsShortText(Path)) return false;
  std::string dir = Path;
  if (!dir.empty() && dir.back() == '/') dir.pop_back();
  if (run.fs.Exists(dir)) {
    if (Clean) DeleteDirFiles(run, dir);
    return true;
  }
  return run.fs.MakeDir(dir);
}

void DeleteDirFiles(BuildRun& run, const std::string& Dir) {
  LogAction(run, "DelDir", Dir);
  for (const platform::DirEntry& entry : run.fs.Search(Dir + "/*.*", platform::kAnyEntry)) {
    run.fs.DeleteFile(Dir + "/" + entry.name);
  }
}

}  // namespace build
