// A runtime file of the development system (KPDLL25.DLL, KPDLL30.DLL): the
// build puts it beside the compilers and into Bin. It tells which runtime it is.
#include <cstdint>

#include "common/export.h"

#ifndef KPDLL_VERSION
#error "KPDLL_VERSION must be defined by the build"
#endif

#define KPDLL_STRINGIFY2(x) #x
#define KPDLL_STRINGIFY(x) KPDLL_STRINGIFY2(x)

// The runtime version times ten: 25 for KPDLL25.DLL, 30 for KPDLL30.DLL.
KP_EXPORT int32_t KpRuntimeVersion(void) { return KPDLL_VERSION; }

KP_EXPORT const char* KpRuntimeName(void) { return "KPDLL" KPDLL_STRINGIFY(KPDLL_VERSION); }
