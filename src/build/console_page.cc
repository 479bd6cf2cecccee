#include "build/console_page.h"

#include "platform/short_text.h"

namespace build {

void WriteRow(platform::Console& console, int row, std::string_view text) {
  console.MoveCursor(1, row);
  console.Write(platform::ShortText(text));
  console.EndLine();
}

void ShowStatus(platform::Console& console, std::string_view text) {
  console.MoveCursor(1, kStatusRow);
  console.ClearToEndOfRow();
  console.Write(platform::ShortText(text));
  console.EndLine();
}

void ShowErrorRow(platform::Console& console, std::string_view text) {
  console.MoveCursor(1, kErrorRow);
  console.ClearToEndOfRow();
  WriteRow(console, kErrorRow, text);
}

}  // namespace build
