/*
 * Turns console calls into escape sequences and text, all written through Emit, which flushes
 * unless a group is open. EndGroup and ReadLine flush on their own, so held output is sent before
 * input is awaited. The current colour is remembered to drop repeated changes and to decide
 * whether the destructor must restore it.
 */
#include "platform/terminal_console.h"

#include <cstdlib>
#include <iostream>
#include <string>

#include "platform/line_input.h"

namespace platform {

TerminalConsole::TerminalConsole()
    : TerminalConsole(std::cout, std::cin, std::getenv("NO_COLOR") == nullptr) {}

TerminalConsole::TerminalConsole(std::ostream& out, std::istream& in, bool use_color)
    : out_(out), in_(in), use_color_(use_color) {}

TerminalConsole::~TerminalConsole() {
  // color_ changes only when colour is in use, so without colour this writes nothing.
  if (color_ != Color::kDefault) Emit(ColorSequence(Color::kDefault));
}

std::string_view TerminalConsole::ColorSequence(Color color) {
  switch (color) {
    case Color::kWhite:
      return "\x1b[97m";
    case Color::kLightBlue:
      return "\x1b[94m";
    case Color::kLightRed:
      return "\x1b[91m";
    case Color::kDefault:
      break;
  }
  return "\x1b[39m";
}

void TerminalConsole::Emit(std::string_view bytes) {
  out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!grouped_) out_.flush();
}

void TerminalConsole::EndGroup() {
  grouped_ = false;
  out_.flush();
}

void TerminalConsole::ClearScreen() { Emit("\x1b[H\x1b[2J"); }

void TerminalConsole::MoveCursor(int column, int row) {
  // The sequence takes the row first: column 12, row 10 gives ESC[10;12H.
  Emit("\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H");
}

void TerminalConsole::ClearToEndOfRow() { Emit("\x1b[K"); }

void TerminalConsole::Write(std::string_view text) { Emit(text); }

void TerminalConsole::EndLine() { Emit("\n"); }

void TerminalConsole::WriteLine(std::string_view text) {
  // Joined first so that text and line end share one Emit and, outside a group, one flush.
  std::string line;
  line.reserve(text.size() + 1);
  line.append(text);
  line += '\n';
  Emit(line);
}

void TerminalConsole::CarriageReturn() { Emit("\r"); }

void TerminalConsole::SetColor(Color color) {
  if (!use_color_ || color == color_) return;
  color_ = color;
  Emit(ColorSequence(color));
}

bool TerminalConsole::ReadLine(std::string* line) {
  out_.flush();
  return ReadInputLine(in_, line);
}

}  // namespace platform
