/* Compiled as C only, so that the plug-in header stays valid C. */
#include "compiler/kp_plugin.h"

int kp_plugin_header_is_c(void) { return (int)sizeof(KpCompileParams); }
