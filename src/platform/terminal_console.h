// The console on a terminal: ANSI/VT sequences for the cursor, clearing and
// colours.
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/console.h"

namespace platform {

class TerminalConsole : public Console {
 public:
  // Standard output and input; colours unless NO_COLOR is set.
  TerminalConsole();
  // For tests: any streams, colours as told.
  TerminalConsole(std::ostream& out, std::istream& in, bool use_color);
  // Gives the terminal its default colour back if this console changed it.
  ~TerminalConsole() override;
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  void ClearScreen() override;
  void MoveCursor(int column, int row) override;
  void ClearToEndOfRow() override;
  void Write(std::string_view text) override;
  void EndLine() override;
  // One write for the text and its line end.
  void WriteLine(std::string_view text) override;
  void CarriageReturn() override;
  void SetColor(Color color) override;
  bool ReadLine(std::string* line) override;
  void BeginGroup() override { grouped_ = true; }
  void EndGroup() override;

  // The escape sequence that selects `color` ("\x1b[97m" and so on).
  static std::string_view ColorSequence(Color color);

 private:
  // Every piece of output is flushed at once, so that it reaches the
  // terminal in program order with anything else the process writes.
  void Emit(std::string_view bytes);

  std::ostream& out_;
  bool grouped_ = false;  // output waits in the stream's buffer for EndGroup
  std::istream& in_;
  bool use_color_;
  Color color_ = Color::kDefault;
};

}  // namespace platform
