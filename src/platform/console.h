// The text console: a page of rows and columns addressed from 1 at the upper
// left, written with a cursor, and standard input read by lines.
#pragma once

#include <string>
#include <string_view>

namespace platform {

enum class Color { kDefault, kWhite, kLightBlue, kLightRed };

class Console {
 public:
  virtual ~Console() = default;

  virtual void ClearScreen() = 0;  // cursor to column 1, row 1
  virtual void MoveCursor(int column, int row) = 0;
  virtual void ClearToEndOfRow() = 0;             // the cursor stays
  virtual void Write(std::string_view text) = 0;  // the cursor moves behind it
  virtual void EndLine() = 0;                     // cursor to column 1 of the next row
  virtual void CarriageReturn() = 0;              // cursor to column 1 of this row
  virtual void SetColor(Color color) = 0;

  // Reads one line without its line end. False at end of input.
  virtual bool ReadLine(std::string* line) = 0;

  // Output between the two is handed to the system together at EndGroup, as
  // one write where it fits; groups do not nest.
  virtual void BeginGroup() {}
  virtual void EndGroup() {}

  // Write and EndLine.
  virtual void WriteLine(std::string_view text) {
    Write(text);
    EndLine();
  }
};

// A group of console output for the life of the object.
class ConsoleGroup {
 public:
  explicit ConsoleGroup(Console& console) : console_(console) { console_.BeginGroup(); }
  ~ConsoleGroup() { console_.EndGroup(); }
  ConsoleGroup(const ConsoleGroup&) = delete;
  ConsoleGroup& operator=(const ConsoleGroup&) = delete;

 private:
  Console& console_;
};

}  // namespace platform
