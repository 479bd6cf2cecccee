/*
 * Places text on rows of the page through cursor moves, passing it through ShortText on the way.
 */
#include "build/console_page.h"

#include "platform/short_text.h"

namespace build {

// Does not clear the row, so a longer text already there keeps its end.
void WriteRow(platform::Console& console, int row, std::string_view text) {
  console.MoveCursor(1, row);
  console.WriteLine(platform::ShortText(text));
}

void ShowStatus(platform::Console& console, std::string_view text) {
  console.MoveCursor(1, kStatusRow);
  console.ClearToEndOfRow();
  console.WriteLine(platform::ShortText(text));
}

void ShowErrorRow(platform::Console& console, std::string_view text) {
  console.MoveCursor(1, kErrorRow);
  console.ClearToEndOfRow();
  WriteRow(console, kErrorRow, text);
}

}  // namespace build
