// The exported entries of QXKPD10.DLL.
#include <mutex>
#include <string>
#include <utility>

#include "common/export.h"
#include "common/messenger.h"
#include "common/text_slot.h"
#include "common/workers.h"
#include "compiler/kp_plugin.h"
#include "kpd/child_process.h"
#include "kpd/pascal_compile.h"

namespace {

std::mutex program_dir_mutex;
std::string program_dir;

}  // namespace

// Paths and lists of any length: the long form of the block.
KP_EXPORT int32_t KPTEXTFORM(void) { return KP_LONG_TEXTS; }

KP_EXPORT int32_t INVOKEKPC(void* params, void* result) {
  (void)result;
  if (params == nullptr) return -1;
  const auto* block = static_cast<const KpCompileParams*>(params);
  kpplugin::Messenger messages(block->callback);
  // A stop asks the compile in progress to end; it is forgotten when the
  // compile ends, not when it begins, so that one that comes just before
  // the call still counts.
  struct ForgetStopAtEnd {
    ~ForgetStopAtEnd() { qxkpd::ClearStopRequest(); }
  } forget_stop;
  // The library's worker threads live only during the call.
  struct EndWorkersAtEnd {
    ~EndWorkersAtEnd() { kpplugin::EndWorkers(); }
  } end_workers;
  try {
    kpplugin::RequestTexts texts = kpplugin::ReadRequestTexts(params);
    qxkpd::PascalRequest request;
    request.source = std::move(texts.source);
    request.lib_dirs = std::move(texts.lib_dirs);
    request.out_dir = std::move(texts.out_dir);
    request.inc_dirs = std::move(texts.inc_src_dirs);
    request.options = std::move(texts.options);
    return qxkpd::CompilePascal(request, messages) ? 0 : 1;
  } catch (...) {
    try {
      messages.Send(kpplugin::kFatal, "QXKPD10: internal error");
    } catch (...) {
    }
    return 1;
  }
}

KP_EXPORT void LOADKPDLL(const unsigned char* dir) {
  try {
    std::lock_guard<std::mutex> lock(program_dir_mutex);
    program_dir = dir == nullptr ? std::string()
                                 : std::string(reinterpret_cast<const char*>(dir + 1), dir[0]);
  } catch (...) {
  }
}

KP_EXPORT void FREEKPDLL(void) {
  try {
    std::lock_guard<std::mutex> lock(program_dir_mutex);
    program_dir.clear();
  } catch (...) {
  }
}

KP_EXPORT void BREAKCOMPILER(void) {
  try {
    qxkpd::StopRunningChild();
  } catch (...) {
  }
}
