// The exported entries of QXRCD10.DLL.
#include <string>
#include <utility>

#include "common/export.h"
#include "common/messenger.h"
#include "common/text_slot.h"
#include "compiler/kp_plugin.h"
#include "rcd/resource_compile.h"

// Paths and lists of any length: the long form of the block.
KP_EXPORT int32_t KPTEXTFORM(void) { return KP_LONG_TEXTS; }

// Returns 0 when the compiled file was written, 1 when the compile failed or threw, and -1 without
// a parameter block. The messenger is made outside the try block so that the handler can still
// send through it.
KP_EXPORT int32_t INVOKERES(void* params, void* result) {
  (void)result;
  if (params == nullptr) return -1;
  const auto* block = static_cast<const KpCompileParams*>(params);
  kpplugin::Messenger messages(block->callback);
  try {
    kpplugin::RequestTexts texts = kpplugin::ReadRequestTexts(params);
    qxrcd::ResourceRequest request;
    request.script = std::move(texts.source);
    request.out_dir = std::move(texts.out_dir);
    request.options = std::move(texts.options);
    return qxrcd::CompileResourceScript(request, messages) ? 0 : 1;
  } catch (...) {
    // Sending can throw as well; a second exception is dropped and the caller still gets 1.
    try {
      messages.Send(kpplugin::kFatal, "QXRCD10: internal error");
    } catch (...) {
    }
    return 1;
  }
}
