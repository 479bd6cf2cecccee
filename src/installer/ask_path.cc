/*
 * Asks for a path on the console, or shows one already given in the same colours, so that both
 * look alike.
 */
#include "installer/ask_path.h"

namespace installer {

std::optional<std::string> AskPath(platform::Console& console, std::string_view prompt) {
  using platform::Color;
  console.SetColor(Color::kWhite);
  console.Write(prompt);
  console.SetColor(Color::kLightBlue);
  std::string answer;
  const bool answered = console.ReadLine(&answer);
  // Set before the result is looked at, so that white is restored at end of input too.
  console.SetColor(Color::kWhite);
  if (!answered) return std::nullopt;
  return answer;
}

void ShowPathAnswer(platform::Console& console, std::string_view prompt, std::string_view answer) {
  using platform::Color;
  console.SetColor(Color::kWhite);
  console.Write(prompt);
  console.SetColor(Color::kLightBlue);
  console.Write(answer);
  console.EndLine();
  console.SetColor(Color::kWhite);
}

}  // namespace installer
