// A loadable module for the loader tests.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) int32_t TESTENTRY() { return 42; }
