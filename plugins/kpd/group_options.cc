#include "kpd/group_options.h"

namespace qxkpd {
namespace {

struct Refused {
  std::string_view prefix;  // fpc's options are case-sensitive: -Fu is not -FU
  std::string_view reason;
};

// The library decides where the outputs go and under which names, which
// units fpc may see, and reads fpc's messages; options that take any of that
// away are refused.
constexpr Refused kRefused[] = {
    {"-FU", "it would move the outputs"},
    {"-FE", "it would move the outputs"},
    {"-o", "it would rename the outputs"},
    {"-s", "it would leave the outputs unmade"},
    {"-Fu", "it would let fpc find units outside the build"},
    {"-e", "it would let fpc find units outside the build"},
    {"-Fe", "it would take fpc's messages away from the build"},
    {"-Fr", "it would change the wording of fpc's messages"},
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The option on a line: blanks around it and a comment after it removed.
// `column` is where the option starts (1-based).
std::string_view OptionOf(std::string_view line, int* column) {
  std::size_t start = 0;
  while (start < line.size() && IsBlank(line[start])) ++start;
  std::size_t end = start;
  while (end < line.size() && !(line[end] == '#' && (end == start || IsBlank(line[end - 1])))) {
    ++end;
  }
  while (end > start && IsBlank(line[end - 1])) --end;
  *column = static_cast<int>(start) + 1;
  return line.substr(start, end - start);
}

}  // namespace

bool ParseGroupOptions(std::string_view text, const std::string& file_name,
                       std::vector<std::string>* options, GroupOptionsError* error) {
  options->clear();
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  int number = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++number;
    int column = 1;
    std::string_view option = OptionOf(line, &column);
    if (option.empty()) continue;
    const std::string place = file_name + ":" + std::to_string(number) + ": ";
    if (option.front() != '-') {
      *error = {number, column,
                place + std::string(option) + " is not an fpc option (options begin with \"-\")"};
      return false;
    }
    for (const Refused& refused : kRefused) {
      if (option.substr(0, refused.prefix.size()) == refused.prefix) {
        *error = {number, column,
                  place + "option " + std::string(option) + " is not allowed here (" +
                      std::string(refused.reason) + ")"};
        return false;
      }
    }
    options->emplace_back(option);
  }
  return true;
}

}  // namespace qxkpd
