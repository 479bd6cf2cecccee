#include "kpd/group_options.h"

#include <algorithm>

namespace qxkpd {
namespace {

// The request names the target: the native fpc builds for this machine, the
// Win32 cross compiler is given -Twin32. The operating system (-T), the
// processor (-P), its ABI (-Ca) and its byte order (-Cb) stay theirs.
constexpr std::string_view kChangesTarget = "it would change the target the build names";

struct Refused {
  std::string_view prefix;  // fpc's options are case-sensitive: -Fu is not -FU
  std::string_view reason;
};

// The library decides where the outputs go and under which names, which
// units fpc may see and which machine the code is for, and reads fpc's
// messages; options that take any of that away are refused.
constexpr Refused kRefused[] = {
    {"-FU", "it would move the outputs"},
    {"-FE", "it would move the outputs"},
    {"-o", "it would rename the outputs"},
    {"-s", "it would leave the outputs unmade"},
    {"-Fu", "it would let fpc find units outside the build"},
    {"-e", "it would let fpc find units outside the build"},
    {"-Fe", "it would take fpc's messages away from the build"},
    {"-Fr", "it would change the wording of fpc's messages"},
    {"-FW", "it would let fpc write outside the build"},
    {"-FD", "it would let fpc run programs from outside its installation"},
    {"-XP", "it would let fpc run programs from outside its installation"},
    {"-Xp", "it would let fpc run programs from outside its installation"},
    {"-FC", "it would let fpc run programs from outside its installation"},
    {"-FR", "it would let fpc run programs from outside its installation"},
    {"-T", kChangesTarget},
    {"-P", kChangesTarget},
};

constexpr std::string_view kLinkerWrites = "it would let the linker write outside the build";
constexpr std::string_view kLinkerRuns = "it would let the linker run code from outside the build";

// GNU ld's long options that name a file to write or code to load. ld takes
// a long option after one dash or two and takes any unambiguous abbreviation
// of its name (-Ma=FILE is -Map=FILE), so every abbreviation is refused.
struct LinkerOption {
  std::string_view name;
  std::string_view reason;
};
constexpr LinkerOption kRefusedLinkerOptions[] = {
    {"output", kLinkerWrites},
    {"out-implib", kLinkerWrites},
    {"output-def", kLinkerWrites},
    {"Map", kLinkerWrites},
    {"dependency-file", kLinkerWrites},
    {"pdb", kLinkerWrites},
    {"plugin", kLinkerRuns},
    {"plugin-opt", kLinkerRuns},
    {"error-handling-script", kLinkerRuns},
};

// Why one argument of the linker is refused, or empty when it is not.
std::string_view RefusedLinkerArgument(std::string_view arg) {
  if (arg.front() == '@') return "it would let the linker read its options from a file";
  if (arg.front() != '-' || arg.size() < 2) return {};
  const bool two_dashes = arg[1] == '-';
  std::string_view name = arg.substr(two_dashes ? 2 : 1);
  name = name.substr(0, name.find('='));
  if (name.empty()) return {};
  // After one dash, ld reads a name beginning with "o" as -o and its value.
  if (!two_dashes && name.front() == 'o') return kLinkerWrites;
  // One letter after one dash is a short option; none of them writes but -o.
  if (!two_dashes && name.size() == 1) return {};
  for (const LinkerOption& option : kRefusedLinkerOptions) {
    if (option.name.substr(0, name.size()) == name) return option.reason;
  }
  return {};
}

// What separates the linker's arguments in the value of -k.
constexpr const char* kLinkerBlanks = " \t\r\n\v\f";

// Why the value of -k is refused, or empty when it is not. fpc adds the value
// to the linker's command line, which it splits at blanks after removing
// quotes and backslashes; the value is looked at in the same way, so that
// quoting cannot hide an argument.
std::string_view RefusedLinkerArguments(std::string_view value) {
  std::string plain;
  for (char c : value) {
    if (c != '"' && c != '\'' && c != '\\') plain += c;
  }
  std::string_view rest = plain;
  while (!rest.empty()) {
    const std::size_t start = rest.find_first_not_of(kLinkerBlanks);
    if (start == std::string_view::npos) break;
    rest.remove_prefix(start);
    const std::size_t end = std::min(rest.find_first_of(kLinkerBlanks), rest.size());
    if (std::string_view reason = RefusedLinkerArgument(rest.substr(0, end)); !reason.empty()) {
      return reason;
    }
    rest.remove_prefix(end);
  }
  return {};
}

// Whether the letters of -C change the target. fpc reads the letters after
// -C one by one (-Cgb is -Cg -Cb) until one that takes the rest as its value
// (-CfSSE3, -CpATHLON); the ABI (a) and the byte order (b) are the target's.
bool ChangesTarget(std::string_view code_generation) {
  for (char letter : code_generation) {
    if (letter == 'a' || letter == 'b') return true;
    if (std::string_view("cfFhpPsT").find(letter) != std::string_view::npos) return false;
  }
  return false;
}

// Whether the letters of -a hand options to the assembler. Everything after
// the letter o (-ao-o/x, -alo-o/x) goes to GNU as unlooked at, and as writes
// where its last -o, listing or dependency option says.
bool PassesAssemblerOptions(std::string_view assembler_listing) {
  return assembler_listing.find('o') != std::string_view::npos;
}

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
    std::string_view reason;
    for (const Refused& refused : kRefused) {
      if (option.substr(0, refused.prefix.size()) == refused.prefix) reason = refused.reason;
    }
    if (option.substr(0, 2) == "-k") reason = RefusedLinkerArguments(option.substr(2));
    if (option.substr(0, 2) == "-C" && ChangesTarget(option.substr(2))) reason = kChangesTarget;
    if (option.substr(0, 2) == "-a" && PassesAssemblerOptions(option.substr(2))) {
      reason = "it would let the assembler write outside the build";
    }
    if (!reason.empty()) {
      *error = {number, column,
                place + "option " + std::string(option) + " is not allowed here (" +
                    std::string(reason) + ")"};
      return false;
    }
    options->emplace_back(option);
  }
  return true;
}

}  // namespace qxkpd
