// The console the programs use.
#pragma once

#include <memory>

#include "platform/console.h"

namespace platform {

// A TerminalConsole when standard output is a terminal and TERM is not
// "dumb", otherwise a PlainConsole. Both use standard output and input.
std::unique_ptr<Console> MakeStandardConsole();

// The decision itself, for tests: `term` is the value of TERM (null when it
// is not set).
bool IsSmartTerminal(bool output_is_terminal, const char* term);

}  // namespace platform
