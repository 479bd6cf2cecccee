/*
 * Carries out the build's copies, directory makes and deletes on run.fs and tells the log about
 * them. CopyFile and MakeDir turn a refusal of the file system into false plus a reason line
 * through Failed, while DeleteDirFiles returns nothing, so its caller learns of no refusal.
 */
#include "build/file_operations.h"

#include "build/build_reasons.h"
#include "build/console_page.h"
#include "platform/error_output.h"
#include "platform/file_system.h"
#include "platform/short_text.h"

namespace build {

namespace {

// Keeps the reason line of a failed action for the end of the run.
bool Failed(BuildRun& run, const std::string& action, const std::string& reason) {
  run.Reasons.push_back(ActionFailureLine(action, reason));
  return false;
}

}  // namespace

void LogAction(BuildRun& run, const std::string& Label, const std::string& Text) {
  run.WriteLog(platform::ShortText(Label + ":" + Text));
}

bool CopyFile(BuildRun& run, const std::string& Source, const std::string& Target) {
  const std::string copy = Source + " --> " + Target;
  LogAction(run, "Copy", copy);
  ShowStatus(run.console, "Copy-File: " + Source);
  // The result is ignored, since a missing target is no failure; if the copy then fails, the old
  // target is gone all the same.
  run.fs.DeleteFile(Target);
  // An interruption seen after a finished copy still gives false, although the target is in place.
  if (run.fs.CopyFile(Source, Target)) return !run.Interrupted();
  if (run.Interrupted()) return false;  // given up, not failed
  return Failed(run, "Copy " + copy, run.fs.LastError());
}

bool MakeDir(BuildRun& run, const std::string& Path, bool Clean) {
  LogAction(run, "mkDir", Path);
  std::string dir = Path;
  if (!dir.empty() && dir.back() == '/') dir.pop_back();
  if (run.fs.Exists(dir)) {
    if (Clean) DeleteDirFiles(run, dir);
    return true;
  }
  if (run.fs.MakeDir(dir)) return true;
  return Failed(run, "mkDir " + Path, run.fs.LastError());
}

void DeleteDirFiles(BuildRun& run, const std::string& Dir) {
  LogAction(run, "DelDir", Dir);
  run.fs.DeleteFilesIn(Dir, [&run] { return run.Interrupted(); });
}

}  // namespace build
