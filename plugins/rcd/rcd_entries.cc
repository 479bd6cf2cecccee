// The exported entries of QXRCD10.DLL.
#include <string>

#include "common/export.h"
#include "common/messenger.h"
#include "common/text_slot.h"
#include "compiler/kp_plugin.h"
#include "rcd/resource_compile.h"

KP_EXPORT int32_t INVOKERES(void* params, void* result) {
  (void)result;
  if (params == nullptr) return -1;
  const auto* block = static_cast<const KpCompileParams*>(params);
  kpplugin::Messenger messages(block->callback);
  try {
    qxrcd::ResourceRequest request;
    request.script = kpplugin::SlotText(block->source, KP_TEXT_SLOT);
    request.out_dir = kpplugin::SlotText(block->out_dir, KP_TEXT_SLOT);
    request.options = kpplugin::SlotText(block->options, KP_TEXT_SLOT);
    return qxrcd::CompileResourceScript(request, messages) ? 0 : 1;
  } catch (...) {
    try {
      messages.Send(kpplugin::kFatal, "QXRCD10: internal error");
    } catch (...) {
    }
    return 1;
  }
}
