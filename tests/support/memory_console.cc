/*
 * Models a terminal page as a grid of coloured cells with a cursor counted from 1. Text reaches
 * the grid through PutText, which wraps and, by way of NextRow, scrolls. Apart from the grid,
 * calls are logged in a transcript, while written text alone also goes to a second log. Input
 * lines are queued beforehand and taken in order by ReadLine.
 */
#include "support/memory_console.h"

#include <algorithm>

namespace test_support {

using platform::Color;

// At least one row and one column, so that the cursor always has a cell to start on.
MemoryConsole::MemoryConsole(int rows, int columns)
    : rows_(std::max(rows, 1)),
      columns_(std::max(columns, 1)),
      cells_(static_cast<size_t>(rows_), std::vector<Cell>(static_cast<size_t>(columns_))) {}

std::string_view MemoryConsole::ColorName(Color color) {
  switch (color) {
    case Color::kWhite:
      return "white";
    case Color::kLightBlue:
      return "light blue";
    case Color::kLightRed:
      return "light red";
    case Color::kDefault:
      break;
  }
  return "default";
}

void MemoryConsole::NextRow() {
  column_ = 1;
  if (row_ < rows_) {
    ++row_;
    return;
  }
  // On the last row the page scrolls: the top row is dropped, a blank one is added below, and the
  // row number stays.
  cells_.erase(cells_.begin());
  cells_.emplace_back(static_cast<size_t>(columns_));
}

void MemoryConsole::PutText(std::string_view text) {
  for (char c : text) {
    if (c == '\n') {
      NextRow();
      continue;
    }
    if (c == '\r') {
      column_ = 1;
      continue;
    }
    // Wrapping waits for the next character. After a full row the cursor stands at columns_ + 1,
    // so a line end that follows moves down one row and leaves no blank one.
    if (column_ > columns_) NextRow();
    cells_[static_cast<size_t>(row_ - 1)][static_cast<size_t>(column_ - 1)] = Cell{c, color_};
    ++column_;
  }
}

void MemoryConsole::ClearScreen() {
  transcript_ += "[clear]";
  for (auto& row : cells_) std::fill(row.begin(), row.end(), Cell{});
  column_ = 1;
  row_ = 1;
}

void MemoryConsole::MoveCursor(int column, int row) {
  transcript_ += "[move " + std::to_string(column) + "," + std::to_string(row) + "]";
  column_ = std::clamp(column, 1, columns_);
  row_ = std::clamp(row, 1, rows_);
}

void MemoryConsole::ClearToEndOfRow() {
  transcript_ += "[eol]";
  auto& row = cells_[static_cast<size_t>(row_ - 1)];
  // With the cursor just past the right edge the loop does not run and the full row stays as it
  // is.
  for (int c = column_; c <= columns_; ++c) row[static_cast<size_t>(c - 1)] = Cell{};
}

void MemoryConsole::Write(std::string_view text) {
  transcript_ += text;
  written_ += text;
  PutText(text);
}

void MemoryConsole::EndLine() {
  transcript_ += "\n";
  written_ += "\n";
  NextRow();
}

void MemoryConsole::CarriageReturn() {
  transcript_ += "[cr]";
  column_ = 1;
}

void MemoryConsole::SetColor(Color color) {
  transcript_ += "[color ";
  transcript_ += ColorName(color);
  transcript_ += "]";
  color_changes_.push_back(color);
  color_ = color;
}

bool MemoryConsole::ReadLine(std::string* line) {
  ++read_calls_;
  if (input_.empty()) {
    transcript_ += "[eof]";
    return false;
  }
  *line = std::move(input_.front());
  input_.pop_front();
  transcript_ += "[read " + *line + "]";
  // The echo goes to the page alone; written_ holds program output and must not pick up typed
  // input.
  if (echo_input_) {
    PutText(*line);
    NextRow();
  }
  return true;
}

void MemoryConsole::AddInput(std::string line) { input_.push_back(std::move(line)); }

std::string MemoryConsole::Row(int row) const {
  if (row < 1 || row > rows_) return std::string();
  std::string text;
  for (const Cell& cell : cells_[static_cast<size_t>(row - 1)]) text += cell.character;
  // For a blank row the search gives npos, and npos + 1 wraps to 0, so the whole text is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

Color MemoryConsole::ColorAt(int column, int row) const {
  if (row < 1 || row > rows_ || column < 1 || column > columns_) return Color::kDefault;
  return cells_[static_cast<size_t>(row - 1)][static_cast<size_t>(column - 1)].color;
}

std::string MemoryConsole::Page() const {
  int last = rows_;
  while (last > 0 && Row(last).empty()) --last;
  std::string page;
  for (int r = 1; r <= last; ++r) page += Row(r) + "\n";
  return page;
}

}  // namespace test_support
