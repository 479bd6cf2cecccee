/*
 * Turns cursor calls into a plain log by tracking in row_ and column_ where the cursor would
 * stand, and by writing only text, blanks and newlines. All output passes through Emit, which
 * flushes at once unless a group is open.
 */
#include "platform/plain_console.h"

#include <iostream>
#include <string>

#include "platform/line_input.h"

namespace platform {

PlainConsole::PlainConsole() : PlainConsole(std::cout, std::cin) {}

PlainConsole::PlainConsole(std::ostream& out, std::istream& in) : out_(out), in_(in) {}

void PlainConsole::Emit(std::string_view bytes) {
  out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!grouped_) out_.flush();
}

void PlainConsole::EndGroup() {
  grouped_ = false;
  out_.flush();
}

// Leaves row_ alone: each caller sets the row that fits its own move.
void PlainConsole::BreakLine() {
  if (column_ > 1) Emit("\n");
  column_ = 1;
}

void PlainConsole::ClearScreen() {
  BreakLine();
  row_ = 1;
}

void PlainConsole::MoveCursor(int column, int row) {
  if (column < 1) column = 1;
  // The requested column is dropped on a row change, so the next text starts at the left edge.
  if (row != row_) {
    BreakLine();
    row_ = row;
    return;
  }
  if (column < column_) {
    BreakLine();
  } else if (column > column_) {
    // After "ab" column_ is 3, so a move to column 6 writes three blanks.
    Emit(std::string(static_cast<size_t>(column - column_), ' '));
    column_ = column;
  }
}

void PlainConsole::ClearToEndOfRow() {}

void PlainConsole::Write(std::string_view text) {
  Advance(text);
  Emit(text);
}

void PlainConsole::WriteLine(std::string_view text) {
  Advance(text);
  std::string line;
  line.reserve(text.size() + 1);
  line.append(text);
  line += '\n';
  Emit(line);
  ++row_;
  column_ = 1;
}

void PlainConsole::Advance(std::string_view text) {
  for (char c : text) {
    if (c == '\n') {
      ++row_;
      column_ = 1;
    } else if (c == '\r') {
      // Kept as written: the text is the program's own.
      column_ = 1;
    } else {
      ++column_;
    }
  }
}

void PlainConsole::EndLine() {
  Emit("\n");
  ++row_;
  column_ = 1;
}

void PlainConsole::CarriageReturn() { BreakLine(); }

void PlainConsole::SetColor(Color) {}

bool PlainConsole::ReadLine(std::string* line) {
  // Needed even inside a group, or the prompt would stay buffered while the program waits for
  // input.
  out_.flush();
  if (!ReadInputLine(in_, line)) return false;
  BreakLine();
  // The row advances even when BreakLine had nothing to end, because the Enter moved the cursor
  // down.
  ++row_;
  return true;
}

}  // namespace platform
