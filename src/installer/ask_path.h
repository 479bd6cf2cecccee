// One path question of the dialogue.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/console.h"

namespace installer {

// Writes `prompt` in white and reads the answer in light blue, then sets white
// again. The answer is the line exactly as typed, without its line end (an
// empty line gives ""); no answer (nullopt) at end of input.
std::optional<std::string> AskPath(platform::Console& console, std::string_view prompt);

// Shows `prompt` with `answer` as if it had been typed: the prompt in white,
// the answer in light blue and the line ended, then white again. For answers
// given on the command line.
void ShowPathAnswer(platform::Console& console, std::string_view prompt, std::string_view answer);

}  // namespace installer
