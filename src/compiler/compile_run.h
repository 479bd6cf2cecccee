// What the compile requests of one build run work with and report to.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "compiler/compiler_binding.h"
#include "compiler/kp_plugin.h"
#include "platform/file_system.h"

namespace compiler {

// The build driver's run derives from this: it owns the one parameter block
// and result record handed to the libraries and the two library bindings,
// and it says where the requests' records, page rows and failures go.
class CompileRun {
 public:
  explicit CompileRun(platform::FileSystem& fs) : fs(fs) {}
  CompileRun(const CompileRun&) = delete;
  CompileRun& operator=(const CompileRun&) = delete;

  platform::FileSystem& fs;
  // The long form of the block, for libraries that take it, begins with the
  // designed block: CompileParams is its first part.
  KpCompileParamsLong CompileParamsLong{};
  KpCompileParams& CompileParams = CompileParamsLong.block;
  // The whole texts of the request that the long form points to, in the
  // order source, library folders, output folder, options, include folders.
  std::array<std::string, 5> LongTexts;
  KpCompileResult CompileResult{};
  std::unique_ptr<tcCompiler> PascalCompiler;
  std::unique_ptr<tcCompiler> ResourceCompiler;

  // "OS2" or "WIN32", and the marker of the resource scripts of the other
  // target; both are known once the arguments were read.
  virtual const std::string& TargetOS() const = 0;
  virtual const std::string& SkipMarker() const = 0;

  // One record of the build log.
  virtual void WriteLog(std::string_view record) = 0;
  // One record kept whole beyond the 255 characters of a record: a library's
  // information, such as its fpc command line, whose paths must not be cut.
  virtual void WriteWholeLog(std::string_view record) { WriteLog(record); }
  // The request in progress, on the status row.
  virtual void ShowStatus(std::string_view text) = 0;
  // A compiler error, on the error row.
  virtual void ShowError(std::string_view text) = 0;
  // Raises the run's error flag, which nothing lowers.
  virtual void RaiseBuildFailed() = 0;
  // One line for standard error that says why the build failed (a compiler
  // error, a request that failed), in the order they arise; the run writes
  // them after the verdict.
  virtual void ReportFailure(std::string line) = 0;
  // One more compiler warning: warnings are counted, not listed.
  virtual void CountWarning() = 0;
  // The warning once more, as "FILE:LINE:COLUMN: warning: TEXT", for a run
  // that lists them.
  virtual void ListWarning(std::string /*line*/) {}
  // Whether the run was interrupted (SIGINT, SIGTERM, SIGHUP): no library is
  // called any more, and a request in progress ends as failed.
  virtual bool Interrupted() const = 0;
  // Has `action` run when the run is interrupted, until it is set again (an
  // empty action: none); once this returns, the action before is neither
  // running nor run any more.
  virtual void SetStopAction(std::function<void()> action) = 0;

 protected:
  ~CompileRun() = default;
};

}  // namespace compiler
