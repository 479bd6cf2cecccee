// A console page in memory, for tests: rows x columns of characters with a
// colour each, a cursor, scripted input lines, and a transcript of every
// call in order.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"

namespace test_support {

class MemoryConsole : public platform::Console {
 public:
  explicit MemoryConsole(int rows = 25, int columns = 80);

  void ClearScreen() override;
  void MoveCursor(int column, int row) override;  // kept inside the page
  void ClearToEndOfRow() override;
  // Writes at the cursor; text that passes the right edge goes on in the next
  // row, and a row below the page scrolls the page up, as on a terminal. A
  // "\n" in the text ends the line, a "\r" returns to column 1.
  void Write(std::string_view text) override;
  void EndLine() override;
  void CarriageReturn() override;
  void SetColor(platform::Color color) override;
  // The next scripted line; false when they are used up. A line that is read
  // is echoed on the page in the current colour and the line ended, as a
  // terminal shows typed input (see set_echo_input).
  bool ReadLine(std::string* line) override;

  // --- Arranging ---
  void AddInput(std::string line);
  void set_echo_input(bool echo) { echo_input_ = echo; }

  // --- Inspection ---
  int rows() const { return rows_; }
  int columns() const { return columns_; }
  int cursor_column() const { return column_; }
  int cursor_row() const { return row_; }
  platform::Color color() const { return color_; }
  // The text of row `row` (from 1) without trailing blanks; "" outside.
  std::string Row(int row) const;
  // The colour the character at (column, row) was written in.
  platform::Color ColorAt(int column, int row) const;
  // All rows up to the last one that holds text, each followed by "\n".
  std::string Page() const;
  // Every call in order: written text as it is, "\n" for EndLine, and
  // markers for the rest: "[clear]", "[move c,r]", "[eol]", "[cr]",
  // "[color white|light blue|light red|default]", "[read text]", "[eof]".
  const std::string& transcript() const { return transcript_; }
  // Only what Write and EndLine put out, in order ("\n" for EndLine).
  const std::string& written() const { return written_; }
  // Each SetColor call's colour, in order.
  const std::vector<platform::Color>& color_changes() const { return color_changes_; }
  // Scripted lines not read yet.
  size_t pending_input() const { return input_.size(); }
  // Times ReadLine was called, end of input included.
  int read_calls() const { return read_calls_; }

  static std::string_view ColorName(platform::Color color);

 private:
  struct Cell {
    char character = ' ';
    platform::Color color = platform::Color::kDefault;
  };

  void PutText(std::string_view text);
  void NextRow();

  int rows_;
  int columns_;
  std::vector<std::vector<Cell>> cells_;
  int column_ = 1;
  int row_ = 1;
  platform::Color color_ = platform::Color::kDefault;
  bool echo_input_ = true;
  std::deque<std::string> input_;
  std::string transcript_;
  std::string written_;
  std::vector<platform::Color> color_changes_;
  int read_calls_ = 0;
};

}  // namespace test_support
