// Marks the entries a compiler library exports; everything else is hidden.
#pragma once

#define KP_EXPORT extern "C" __attribute__((visibility("default")))
