// The console when the output is not a terminal (a pipe, a file, a CI log):
// no escape sequences at all, every text in program order, and a move to
// another row or an overwritten line starts a new line, so that a captured
// log reads from top to bottom.
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/console.h"

namespace platform {

class PlainConsole : public Console {
 public:
  PlainConsole();  // standard output and input
  PlainConsole(std::ostream& out, std::istream& in);

  void ClearScreen() override;
  // Another row: a new line (when the current one holds text). The same
  // row: a column behind the text is reached with blanks; a column before
  // its end, which would overwrite text, starts a new line.
  void MoveCursor(int column, int row) override;
  void ClearToEndOfRow() override;  // nothing to clear in a log
  void Write(std::string_view text) override;
  void EndLine() override;
  // One write for the text and its line end.
  void WriteLine(std::string_view text) override;
  void CarriageReturn() override;       // a new line when the current one holds text
  void SetColor(Color color) override;  // ignored
  // A line that was read ends the current line of output, as the echoed
  // Enter does on a terminal.
  bool ReadLine(std::string* line) override;
  void BeginGroup() override { grouped_ = true; }
  void EndGroup() override;

 private:
  void Emit(std::string_view bytes);
  // Moves the cursor as writing `text` moves it.
  void Advance(std::string_view text);
  void BreakLine();  // ends the current line when it holds text

  std::ostream& out_;
  bool grouped_ = false;  // output waits in the stream's buffer for EndGroup
  std::istream& in_;
  int row_ = 1;
  int column_ = 1;
};

}  // namespace platform
