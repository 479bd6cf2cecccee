#include "build/console_page.h"

#include "build/short_text.h"

namespace build {

void WriteRow(platform::Console& console, int row, std::string_view text) {
  console.MoveCursor(1, row);
  console.Write(ShortText(text));
  console.EndLine();
}

void ShowStatus(platform::Console& console, std::string_view text) {
  console.MoveCursor(1, kStatusRow);
  console.ClearToEndOfRow();
  console.Write(ShortText(text));
  console.EndLine();
}

}  // namespace build
