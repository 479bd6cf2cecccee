/*
 * Picks the console from standard output and the environment, and the input stream from whether an
 * interruption was given.
 */
#include "platform/standard_console.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iostream>

#include "platform/interruptible_input.h"
#include "platform/plain_console.h"
#include "platform/terminal_console.h"

namespace platform {

bool IsSmartTerminal(bool output_is_terminal, const char* term) {
  // An unset TERM counts as smart; the null test must precede strcmp, which needs a string.
  return output_is_terminal && !(term != nullptr && std::strcmp(term, "dumb") == 0);
}

std::unique_ptr<Console> MakeStandardConsole(const SignalInterruption* interruption) {
  std::istream& in = interruption != nullptr ? InterruptibleStandardInput(*interruption) : std::cin;
  if (IsSmartTerminal(isatty(STDOUT_FILENO) == 1, std::getenv("TERM"))) {
    // The presence of NO_COLOR turns colour off, even with an empty value.
    return std::make_unique<TerminalConsole>(std::cout, in, std::getenv("NO_COLOR") == nullptr);
  }
  return std::make_unique<PlainConsole>(std::cout, in);
}

}  // namespace platform
