// Micro benchmarks of the work that touches the disk: the case-blind path
// resolution, one compiler message into the build log, and a file copy. They
// are timed in real time, waits for the system included.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "build/log.h"
#include "compiler/compiler_messages.h"
#include "platform/posix_file_system.h"
#include "platform/system_clock.h"
#include "support/files.h"
#include "support/memory_console.h"
#include "support/temp_dir.h"

namespace {

// A tree with the folders of a source tree and 60 other names beside each of
// them, so that a case-blind match has a real folder to read through.
class ResolveTree {
 public:
  ResolveTree() {
    std::string dir = temp_.path();
    for (const char* folder : {"/Library", "/Source", "/RTL", ""}) {
      for (int i = 0; i < 60; ++i) {
        test_support::WriteFile(dir + "/Other" + std::to_string(i) + ".pas", "x");
      }
      dir += folder;
    }
    test_support::WriteFile(dir + "/System.pas", "unit System;\n");
  }
  const std::string& root() const { return temp_.path(); }

 private:
  test_support::TempDir temp_;
};

void BM_Resolve(benchmark::State& state, const char* relative) {
  const ResolveTree tree;
  platform::PosixFileSystem file_system;
  const std::string path = tree.root() + relative;
  const std::string expected = tree.root() + "/Library/Source/RTL/System.pas";
  if (file_system.Resolve(path) != expected) {
    state.SkipWithError("the path does not resolve to the file");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(file_system.Resolve(path));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK_CAPTURE(BM_Resolve, exact, "/Library/Source/RTL/System.pas")->UseRealTime();
BENCHMARK_CAPTURE(BM_Resolve, other_case, "/LIBRARY/source/rtl/SYSTEM.PAS")->UseRealTime();

constexpr char kMessage[] = "Identifier not found \"DropPrefix\"";
constexpr char kMessageFile[] = "/work/tree/Library/Source/Internet/KpInet.pas";

void BM_FormatCompilerMessage(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(compiler::FormatCompilerMessage(kMessage, kMessageFile, 4, 31, 5));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_FormatCompilerMessage);

// The whole way of a message from a library into MARBUILD.LOG: formed, time
// stamped and appended to the file, which is on disk when WriteLine returns.
void BM_CompilerMessageToLog(benchmark::State& state) {
  const test_support::TempDir temp;
  platform::PosixFileSystem file_system;
  platform::SystemClock clock;
  test_support::MemoryConsole console;
  build::tcLog log(temp.Sub("MARBUILD.LOG"), file_system, clock, console);
  for (auto _ : state) {
    log.WriteLine(compiler::FormatCompilerMessage(kMessage, kMessageFile, 4, 31, 5));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_CompilerMessageToLog)->UseRealTime();

constexpr size_t kCopySize = 1 << 20;

std::string CopySource(const test_support::TempDir& temp) {
  std::string data(kCopySize, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 131 % 251);
  const std::string path = temp.Sub("Source.DLL");
  test_support::WriteFile(path, data);
  return path;
}

void SetCopyBytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(kCopySize));
}

// The build's copy: a temporary file beside the target, renamed over it.
void BM_CopyFile(benchmark::State& state) {
  const test_support::TempDir temp;
  const std::string source = CopySource(temp);
  const std::string target = temp.Sub("Target.DLL");
  platform::PosixFileSystem file_system;
  for (auto _ : state) {
    if (!file_system.CopyFile(source, target)) {
      state.SkipWithError("CopyFile failed");
      break;
    }
  }
  SetCopyBytes(state);
}
BENCHMARK(BM_CopyFile)->UseRealTime();

// The baseline: read the source and write the target in place, in blocks of
// the same size.
bool PlainCopy(const std::string& from, const std::string& to) {
  const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) {
    close(in);
    return false;
  }
  char buffer[65536];
  bool ok = true;
  for (;;) {
    const ssize_t n = read(in, buffer, sizeof buffer);
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    if (write(out, buffer, static_cast<size_t>(n)) != n) {
      ok = false;
      break;
    }
  }
  close(in);
  return close(out) == 0 && ok;
}

void BM_PlainReadWrite(benchmark::State& state) {
  const test_support::TempDir temp;
  const std::string source = CopySource(temp);
  const std::string target = temp.Sub("Target.DLL");
  for (auto _ : state) {
    if (!PlainCopy(source, target)) {
      state.SkipWithError("the plain copy failed");
      break;
    }
  }
  SetCopyBytes(state);
}
BENCHMARK(BM_PlainReadWrite)->UseRealTime();

}  // namespace
