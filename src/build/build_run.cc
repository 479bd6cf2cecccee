#include "build/build_run.h"

#include <memory>
#include <utility>

#include "build/console_page.h"

namespace build {

void BuildRun::Release() {
  compilers_release_.Wait();
  ResourceCompiler.reset();
  PascalCompiler.reset();
  if (BuildLog) {
    // The stop record is the last one that can be lost.
    BuildLog->Stop();
    LogFileName = BuildLog->Filenname().empty() ? BuildLog->GivenName() : BuildLog->Filenname();
    LogLoss = BuildLog->Loss();
  }
  BuildLog.reset();
}

void BuildRun::ReleaseCompilersAside() {
  // Shared, since the work must be copyable; let go on the thread itself.
  auto bindings = std::make_shared<
      std::pair<std::unique_ptr<compiler::tcCompiler>, std::unique_ptr<compiler::tcCompiler>>>(
      std::move(ResourceCompiler), std::move(PascalCompiler));
  compilers_release_ = platform::AsideTask([bindings] {
    bindings->first.reset();
    bindings->second.reset();
  });
}

void BuildRun::ReleaseAfterUnhandledError() {
  if (BuildLog) BuildLog->EndWithoutStopRecord();
  Release();
}

void BuildRun::ShowStatus(std::string_view text) { build::ShowStatus(console, text); }

void BuildRun::ShowError(std::string_view text) { ShowErrorRow(console, text); }

}  // namespace build
