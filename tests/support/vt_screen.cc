/*
 * Interprets the bytes a program writes to a terminal and keeps the page of coloured cells they
 * leave behind. Feed is a state machine: text and control characters act at once, while an escape
 * sequence gathers in sequence_ until its last byte, and is then carried out or recorded as
 * unhandled. The state lives in the object, so a sequence may be split over two calls. The cursor
 * counts from 0 and stays within the page; Row and ColorAt count from 1.
 */
#include "support/vt_screen.h"

#include <algorithm>
#include <stdexcept>

namespace test_support {
namespace {

constexpr char kEsc = '\x1b';

// Cuts blanks at the end only: "  red  " becomes "  red", and a text of blanks becomes empty.
std::string Trimmed(std::string text) {
  size_t end = text.find_last_not_of(' ');
  text.erase(end == std::string::npos ? 0 : end + 1);
  return text;
}

}  // namespace

VtScreen::VtScreen(int rows, int columns)
    : rows_(rows), columns_(columns), cells_(rows, std::vector<Cell>(columns)) {
  if (rows < 1 || columns < 1) throw std::invalid_argument("VtScreen needs at least one cell");
}

void VtScreen::Feed(std::string_view bytes) {
  for (char ch : bytes) {
    // Unsigned, so that bytes from 0x80 up do not compare as negative and pass for controls. Each
    // byte fills a cell of its own.
    const auto byte = static_cast<unsigned char>(ch);
    switch (state_) {
      case State::kGround:
        if (ch == kEsc) {
          state_ = State::kEscape;
          sequence_.assign(1, ch);
        } else if (byte < 0x20 || byte == 0x7f) {
          Control(ch);
        } else {
          Print(ch);
        }
        break;
      case State::kEscape:
        sequence_.push_back(ch);
        if (ch == '[') {
          state_ = State::kCsi;
        } else if (ch == ']') {
          state_ = State::kOsc;
        } else if (byte >= 0x20 && byte <= 0x2f) {
          state_ = State::kEscapeIntermediate;  // e.g. ESC ( B
        } else {
          Unhandled();
          state_ = State::kGround;
        }
        break;
      case State::kEscapeIntermediate:
        sequence_.push_back(ch);
        // Bytes from 0x20 to 0x2f are further intermediates; the first one from 0x30 up ends the
        // sequence.
        if (byte >= 0x30) {
          Unhandled();
          state_ = State::kGround;
        }
        break;
      case State::kCsi:
        sequence_.push_back(ch);
        // Digits, ";" and "?" lie below 0x40, so they are collected until a final byte such as "H"
        // or "m" arrives.
        if (byte >= 0x40 && byte <= 0x7e) {
          CsiDispatch(ch);
          state_ = State::kGround;
        }
        break;
      case State::kOsc:
        sequence_.push_back(ch);
        if (ch == '\a') {
          Unhandled();
          state_ = State::kGround;
        } else if (ch == kEsc) {
          state_ = State::kOscEscape;
        }
        break;
      case State::kOscEscape:  // ESC \ ends the string
        sequence_.push_back(ch);
        Unhandled();
        state_ = State::kGround;
        break;
    }
  }
}

// Text that fills the last column leaves the cursor there, and only the next printed character
// wraps. On 80 columns, 80 characters and "\r\n" thus move down one row, not two.
void VtScreen::Print(char ch) {
  if (wrap_pending_) {
    wrap_pending_ = false;
    column_ = 0;
    LineFeed();
  }
  cells_[row_][column_] = Cell{ch, color_};
  if (column_ + 1 < columns_) {
    ++column_;
  } else {
    wrap_pending_ = true;
  }
}

void VtScreen::Control(char ch) {
  switch (ch) {
    case '\r':
      wrap_pending_ = false;
      column_ = 0;
      break;
    case '\n':
    case '\v':
    case '\f':
      wrap_pending_ = false;
      // The column stays; only "\r" goes back to the first one.
      LineFeed();
      break;
    case '\b':
      wrap_pending_ = false;
      if (column_ > 0) --column_;
      break;
    case '\t':
      wrap_pending_ = false;
      // Goes to the next multiple of 8: column 3 becomes 8, and 8 becomes 16. On 80 columns, 75
      // would give 80 and is held at 79.
      column_ = std::min(columns_ - 1, (column_ / 8 + 1) * 8);
      break;
    default:  // BEL and the other controls leave the page as it is
      break;
  }
}

void VtScreen::LineFeed() {
  if (row_ + 1 < rows_) {
    ++row_;
    return;
  }
  // On the last row the page scrolls: the top row is kept as text without its colours, a blank row
  // is added below, and row_ stays.
  std::string top;
  for (const Cell& cell : cells_.front()) top.push_back(cell.ch);
  scrolled_off_.push_back(Trimmed(top));
  cells_.erase(cells_.begin());
  cells_.emplace_back(columns_);
}

std::vector<int> VtScreen::Params(int default_value) const {
  // sequence_ is ESC [ params final; an empty parameter takes the default.
  // Only called once the body is known to hold digits and ";" alone.
  std::vector<int> params;
  // -1 means no digit seen yet, which keeps an empty parameter apart from a written 0. With
  // default 1, "3;" gives 3 and 1.
  int value = -1;
  for (size_t i = 2; i + 1 < sequence_.size(); ++i) {
    char ch = sequence_[i];
    if (ch == ';') {
      params.push_back(value < 0 ? default_value : value);
      value = -1;
    } else {
      // The cap keeps a long run of digits from overflowing int.
      value = std::min(100000, std::max(value, 0) * 10 + (ch - '0'));
    }
  }
  params.push_back(value < 0 ? default_value : value);
  return params;
}

void VtScreen::CsiDispatch(char final_byte) {
  // Private (ESC [ ? ...) and intermediate bytes are not understood.
  std::string body = sequence_.substr(2, sequence_.size() - 3);
  if (body.find_first_not_of("0123456789;") != std::string::npos) {
    Unhandled();
    return;
  }
  switch (final_byte) {
    case 'H':
    case 'f': {
      std::vector<int> p = Params(1);
      // Fills in a missing column and drops extra parameters: ESC [5H gives 5 and 1, so the cursor
      // goes to row 4, column 0 counted from 0.
      p.resize(2, 1);
      MoveTo(p[0] - 1, p[1] - 1);
      break;
    }
    case 'A':
      // A count of 0 moves by one, like a missing count.
      MoveTo(row_ - std::max(1, Params(1)[0]), column_);
      break;
    case 'B':
      MoveTo(row_ + std::max(1, Params(1)[0]), column_);
      break;
    case 'C':
      MoveTo(row_, column_ + std::max(1, Params(1)[0]));
      break;
    case 'D':
      MoveTo(row_, column_ - std::max(1, Params(1)[0]));
      break;
    case 'G':
      MoveTo(row_, Params(1)[0] - 1);
      break;
    case 'd':
      MoveTo(Params(1)[0] - 1, column_);
      break;
    case 'J': {
      int mode = Params(0)[0];
      if (mode == 0) {
        EraseInRow(row_, column_, columns_);
        for (int r = row_ + 1; r < rows_; ++r) EraseInRow(r, 0, columns_);
      } else if (mode == 1) {
        for (int r = 0; r < row_; ++r) EraseInRow(r, 0, columns_);
        // The end is exclusive, so + 1 includes the cursor's own cell.
        EraseInRow(row_, 0, column_ + 1);
      } else if (mode == 2 || mode == 3) {
        // The cursor does not move; a program that wants to start at the top sends ESC [H as well.
        for (int r = 0; r < rows_; ++r) EraseInRow(r, 0, columns_);
      } else {
        Unhandled();
      }
      break;
    }
    case 'K': {
      int mode = Params(0)[0];
      if (mode == 0) {
        EraseInRow(row_, column_, columns_);
      } else if (mode == 1) {
        EraseInRow(row_, 0, column_ + 1);
      } else if (mode == 2) {
        EraseInRow(row_, 0, columns_);
      } else {
        Unhandled();
      }
      break;
    }
    case 'm':
      SelectGraphicRendition(Params(0));
      break;
    default:
      Unhandled();
      break;
  }
}

// Works from left to right, so the last colour wins: "0;91" ends with 91. ESC [m arrives as a
// single 0 and resets the colour.
void VtScreen::SelectGraphicRendition(const std::vector<int>& params) {
  for (size_t i = 0; i < params.size(); ++i) {
    int p = params[i];
    if (p == 0 || p == 39) {
      color_ = kDefaultColor;
    } else if ((p >= 30 && p <= 37) || (p >= 90 && p <= 97)) {
      color_ = p;
    } else if (p == 38 || p == 48) {
      // Extended colours: 38;5;n or 38;2;r;g;b. Not used by these programs;
      // kept visible as an unhandled sequence and their arguments skipped.
      Unhandled();
      // Skips 5;n or 2;r;g;b, which could otherwise be read as codes of their own: the 31 in
      // 38;5;31 would set colour 31.
      if (i + 1 < params.size()) i += params[i + 1] == 2 ? 4 : 2;
    }
    // Background, bold, underline and the like do not change the foreground.
  }
}

// Clears the cells from `from` up to but not including `to`, cut to the page width. They get the
// default cell, not the current colour.
void VtScreen::EraseInRow(int row, int from, int to) {
  wrap_pending_ = false;
  for (int c = std::max(0, from); c < std::min(columns_, to); ++c) cells_[row][c] = Cell{};
}

// Every cursor sequence ends here, so a move past an edge stops at it and a pending wrap is
// dropped.
void VtScreen::MoveTo(int row, int column) {
  wrap_pending_ = false;
  row_ = std::clamp(row, 0, rows_ - 1);
  column_ = std::clamp(column, 0, columns_ - 1);
}

void VtScreen::Unhandled() { unhandled_.push_back(sequence_); }

std::string VtScreen::Row(int row) const {
  if (row < 1 || row > rows_) throw std::out_of_range("VtScreen::Row " + std::to_string(row));
  std::string text;
  for (const Cell& cell : cells_[row - 1]) text.push_back(cell.ch);
  return Trimmed(text);
}

// Takes the column before the row, the other way round from MoveTo.
int VtScreen::ColorAt(int column, int row) const {
  if (row < 1 || row > rows_ || column < 1 || column > columns_) {
    throw std::out_of_range("VtScreen::ColorAt " + std::to_string(column) + "," +
                            std::to_string(row));
  }
  return cells_[row - 1][column - 1].color;
}

// Leaves out empty rows at the bottom but keeps those between texts as empty lines. Rows that
// scrolled off are not included.
std::string VtScreen::Text() const {
  int last = rows_;
  while (last > 0 && Row(last).empty()) --last;
  std::string text;
  for (int r = 1; r <= last; ++r) {
    if (r > 1) text += "\n";
    text += Row(r);
  }
  return text;
}

}  // namespace test_support
