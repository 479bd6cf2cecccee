// A small terminal emulator for the tests: feed it what a program wrote to a
// terminal and read back the page as a person would see it.
//
// Understood: printable bytes (one cell each), CR, LF (next row, same
// column; the page scrolls at the bottom), BS, TAB, and the CSI sequences
// H/f (cursor position), A/B/C/D/G/d (cursor moves), J and K (erase) and m
// (foreground colour). Writing into the last column leaves the cursor there;
// the next printable byte wraps to the next row, as xterm does. Any other
// escape sequence is skipped and kept in unhandled().
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace test_support {

class VtScreen {
 public:
  static constexpr int kDefaultColor = 39;

  explicit VtScreen(int rows = 25, int columns = 80);

  // May be called with any split of the output; a sequence cut in two is
  // completed by the next call.
  void Feed(std::string_view bytes);

  // Row `row` (1-based) without trailing blanks.
  std::string Row(int row) const;
  // The SGR foreground code (39 default, 97 white, 94 light blue, 91 light
  // red, ...) the cell was written with; 1-based column and row.
  int ColorAt(int column, int row) const;
  // All rows joined with "\n", trailing empty rows left out.
  std::string Text() const;

  int rows() const { return rows_; }
  int columns() const { return columns_; }
  int cursor_row() const { return row_ + 1; }        // 1-based
  int cursor_column() const { return column_ + 1; }  // 1-based
  int color() const { return color_; }

  // Rows that scrolled off the top, oldest first, trailing blanks trimmed.
  const std::vector<std::string>& scrolled_off() const { return scrolled_off_; }
  // Escape sequences that were skipped, as written (ESC included).
  const std::vector<std::string>& unhandled() const { return unhandled_; }

 private:
  struct Cell {
    char ch = ' ';
    int color = kDefaultColor;
  };
  enum class State { kGround, kEscape, kEscapeIntermediate, kCsi, kOsc, kOscEscape };

  void Print(char ch);
  void Control(char ch);
  void LineFeed();
  void CsiDispatch(char final_byte);
  void SelectGraphicRendition(const std::vector<int>& params);
  void EraseInRow(int row, int from, int to);  // columns [from, to), 0-based
  void MoveTo(int row, int column);            // 0-based, clamped
  std::vector<int> Params(int default_value) const;
  void Unhandled();

  int rows_, columns_;
  std::vector<std::vector<Cell>> cells_;
  int row_ = 0, column_ = 0;
  bool wrap_pending_ = false;
  int color_ = kDefaultColor;
  State state_ = State::kGround;
  std::string sequence_;  // the escape sequence being read, ESC included
  std::vector<std::string> scrolled_off_;
  std::vector<std::string> unhandled_;
};

}  // namespace test_support
