#include "build/file_operations.h"

#include "build/build_state.h"
#include "build/console_page.h"
#include "build/short_text.h"
#include "platform/file_system.h"

namespace build {

void LogAction(const std::string& Label, const std::string& Text) {
  BuildLog->WriteLine(ShortText(Label + ":" + Text));
}

bool CopyFile(const std::string& Source, const std::string& Target) {
  LogAction("Copy", Source + " --> " + Target);
  ShowStatus(*Env.console, "Copy-File: " + Source);
  // A name that does not fit is not acted on under a cut, different name.
  if (!FitsShortText(Source) || !FitsShortText(Target)) return false;
  Env.fs->DeleteFile(Target);
  return Env.fs->CopyFile(Source, Target);
}

bool MakeDir(const std::string& Path, bool Clean) {
  LogAction("mkDir", Path);
  if (!FitsShortText(Path)) return false;
  std::string dir = Path;
  if (!dir.empty() && dir.back() == '/') dir.pop_back();
  if (Env.fs->Exists(dir)) {
    if (Clean) DeleteDirFiles(dir);
    return true;
  }
  return Env.fs->MakeDir(dir);
}

void DeleteDirFiles(const std::string& Dir) {
  LogAction("DelDir", Dir);
  for (const platform::DirEntry& entry : Env.fs->Search(Dir + "/*.*", platform::kAnyEntry)) {
    Env.fs->DeleteFile(Dir + "/" + entry.name);
  }
}

}  // namespace build
