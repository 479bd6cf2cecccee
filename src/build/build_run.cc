/*
 * Ends a run and passes its status and error texts to the console page; Release copies the log's
 * outcome into the run before the log is destroyed.
 */
#include "build/build_run.h"

#include <utility>

#include "build/console_page.h"

namespace build {

void BuildRun::Release() {
  ResourceCompiler.reset();
  PascalCompiler.reset();
  if (BuildLog) {
    // The stop record is the last one that can be lost.
    BuildLog->Stop();
    LogFileName = BuildLog->Filenname().empty() ? BuildLog->GivenName() : BuildLog->Filenname();
    LogLoss = BuildLog->Loss();
    LogWritten = BuildLog->WroteRecord();
  }
  BuildLog.reset();
}

void BuildRun::ReleaseAfterUnhandledError() {
  // Has to precede Release, whose Stop call would otherwise end the log normally.
  if (BuildLog) BuildLog->EndWithoutStopRecord();
  Release();
}

void BuildRun::ShowStatus(std::string_view text) { build::ShowStatus(console, text); }

void BuildRun::ShowError(std::string_view text) { ShowErrorRow(console, text); }

}  // namespace build
