#include "kpd/fpc_line.h"

#include <optional>

namespace qxkpd {
namespace {

struct Level {
  std::string_view word;
  int32_t kind;
};

// Notes and hints are advice, not faults: they are shown as information.
constexpr Level kLevels[] = {
    {"Fatal", 5}, {"Error", 4}, {"Warning", 3}, {"Note", 2}, {"Hint", 2},
};

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// Reads a decimal number at `pos`; fails on no digits or overflow.
std::optional<int32_t> ReadNumber(std::string_view text, std::size_t* pos) {
  std::size_t start = *pos;
  int64_t value = 0;
  while (*pos < text.size() && text[*pos] >= '0' && text[*pos] <= '9') {
    value = value * 10 + (text[*pos] - '0');
    if (value > INT32_MAX) return std::nullopt;
    ++*pos;
  }
  if (*pos == start) return std::nullopt;
  return static_cast<int32_t>(value);
}

// "Level: text" at the start of `rest`.
std::optional<Level> ReadLevel(std::string_view rest, std::string_view* text) {
  for (const Level& level : kLevels) {
    if (StartsWith(rest, level.word) && rest.substr(level.word.size(), 2) == ": ") {
      *text = rest.substr(level.word.size() + 2);
      return level;
    }
  }
  return std::nullopt;
}

// "file(line) " or "file(line,column) " at the start of `line`; `rest` is what follows.
bool ReadLocation(std::string_view line, FpcMessage* msg, std::string_view* rest) {
  std::size_t close = line.find(") ");
  while (close != std::string_view::npos) {
    std::size_t open = line.rfind('(', close);
    if (open != std::string_view::npos && open > 0) {
      std::size_t pos = open + 1;
      std::optional<int32_t> row = ReadNumber(line, &pos);
      std::optional<int32_t> column = 0;
      if (row && pos < line.size() && line[pos] == ',') {
        ++pos;
        column = ReadNumber(line, &pos);
      }
      if (row && column && pos == close) {
        msg->file = std::string(line.substr(0, open));
        msg->line = *row;
        msg->column = *column;
        *rest = line.substr(close + 2);
        return true;
      }
    }
    close = line.find(") ", close + 1);
  }
  return false;
}

// Lines that only sum up errors already reported: "There were 1 errors compiling
// module, stopping", "Compilation aborted", "... returned an error exitcode".
bool IsFollowUp(std::string_view text) {
  return (StartsWith(text, "There were ") && Contains(text, "compiling module, stopping")) ||
         text == "Compilation aborted" || Contains(text, "returned an error exitcode");
}

}  // namespace

FpcMessage ParseFpcLine(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  FpcMessage msg;
  msg.text = std::string(line);

  std::string_view rest = line;
  FpcMessage located;
  bool has_location = ReadLocation(line, &located, &rest);
  std::string_view text;
  if (std::optional<Level> level = ReadLevel(rest, &text)) {
    if (has_location) {
      msg.file = located.file;
      msg.line = located.line;
      msg.column = located.column;
    }
    if (IsFollowUp(text)) return msg;  // information, whole line kept
    msg.kind = level->kind;
    // Information keeps the whole line so that the place is not lost.
    if (msg.kind != 2) msg.text = std::string(text);
    return msg;
  }

  constexpr std::string_view kCompiling = "Compiling ";
  if (StartsWith(line, kCompiling) && !StartsWith(line, "Compiling resource ")) {
    msg.kind = 1;
    msg.file = std::string(line.substr(kCompiling.size()));
    return msg;
  }
  std::size_t pos = 0;
  if (std::optional<int32_t> count = ReadNumber(line, &pos);
      count && line.substr(pos, 16) == " lines compiled,") {
    msg.kind = 1;
    msg.line = *count;
    msg.lines_compiled = true;
  }
  return msg;
}

}  // namespace qxkpd
