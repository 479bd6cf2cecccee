// The console the programs use.
#pragma once

#include <memory>

#include "platform/console.h"
#include "platform/interruption.h"

namespace platform {

// A TerminalConsole when standard output is a terminal and TERM is not
// "dumb", otherwise a PlainConsole. Both use standard output and input; with
// an interruption, reading a line gives way to it (see interruptible_input.h).
std::unique_ptr<Console> MakeStandardConsole(const SignalInterruption* interruption = nullptr);

// The decision itself, for tests: `term` is the value of TERM (null when it
// is not set).
bool IsSmartTerminal(bool output_is_terminal, const char* term);

}  // namespace platform
