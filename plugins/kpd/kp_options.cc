/*
 * Turns a request's option string into a KpOptions record. ParseKpOptions cuts the string at
 * dashes and blanks and hands each piece, without its dash, to Apply, which sets fields, appends
 * to fpc_switches or does both; LocalSwitch handles the "$" pieces. The first piece refused ends
 * the parse, with the earlier ones already applied. A repeated option overwrites its field, while
 * fpc_switches keeps every entry in order.
 */
#include "kpd/kp_options.h"

#include <cstdint>
#include <optional>

#include "common/text_util.h"

namespace qxkpd {
namespace {

// Accepts plain digits from 0 to `max`; a sign or a letter gives nothing. Nine digits at most keep
// the value below 10^9, so the sum cannot overflow.
std::optional<int64_t> Number(std::string_view digits, int64_t max) {
  if (digits.empty() || digits.size() > 9) return std::nullopt;
  int64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > max) return std::nullopt;
  return value;
}

// "-$X+" / "-$X-": the local switches of the source, as fpc code-generation switches.
bool LocalSwitch(char letter, char state, KpOptions* options) {
  const char* fpc = nullptr;
  switch (kpplugin::AsciiUpper(letter)) {
    case 'I':
      fpc = "-Ci";
      break;
    case 'R':
      fpc = "-Cr";
      break;
    case 'Q':
      fpc = "-Co";
      break;
    case 'S':
      fpc = "-Ct";
      break;
    default:
      return false;
  }
  // fpc's bare switch means on: "$R+" gives "-Cr" and "$I-" gives "-Ci-".
  options->fpc_switches.push_back(std::string(fpc) + (state == '-' ? "-" : ""));
  return true;
}

bool Apply(std::string_view sw, KpOptions* options) {
  std::string upper = kpplugin::ToUpperAscii(sw);
  std::string_view u(upper);
  constexpr int64_t kMaxKib = 1024 * 1024;  // 1 GiB
  if (u == "M") {
    options->make = true;
    return true;
  }
  if (u == "B") {
    options->build_all = true;
    options->fpc_switches.push_back("-B");
    return true;
  }
  if (u == "OS2" || u == "WIN32") {
    options->target = upper;
    options->unit_ext = u == "OS2" ? ".KPU" : ".KPW";
    return true;
  }
  // One digit only: "O10" fits no branch and ends up unknown.
  if (u.size() == 2 && u[0] == 'O') {
    std::optional<int64_t> level = Number(u.substr(1), 4);
    if (!level) return false;
    options->optimize = static_cast<int>(*level);
    options->fpc_switches.push_back(*level == 0 ? "-O-" : "-O" + std::to_string(*level));
    return true;
  }
  if (u.size() == 2 && u[0] == 'T') {
    if (u[1] != '1' && u[1] != '2') return false;
    options->app_type = u[1] - '0';
    return true;
  }
  if (u.size() == 3 && u[0] == '$' && (u[2] == '+' || u[2] == '-')) {
    return LocalSwitch(u[1], u[2], options);
  }
  if (u.size() > 2 && u[0] == '%' && (u[1] == 'S' || u[1] == 'H')) {
    std::optional<int64_t> kib = Number(u.substr(2), kMaxKib);
    if (!kib || *kib == 0) return false;
    // The request counts in KiB and fpc in bytes: "%S256" gives "-Cs262144".
    options->fpc_switches.push_back((u[1] == 'S' ? "-Cs" : "-Ch") + std::to_string(*kib * 1024));
    return true;
  }
  return false;
}

}  // namespace

bool ParseKpOptions(std::string_view text, KpOptions* options, std::string* error) {
  *options = KpOptions();
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (text[pos] == ' ') {
      ++pos;
      continue;
    }
    if (text[pos] != '-') {
      *error = "option string: \"-\" expected at \"" + std::string(text.substr(pos)) + "\"";
      return false;
    }
    std::size_t start = ++pos;
    if (pos < text.size() && text[pos] == '$') {
      // "$X" takes its state sign with it: "-$I-" is one switch.
      pos = std::min(text.size(), pos + 3);
    } else {
      while (pos < text.size() && text[pos] != '-' && text[pos] != ' ') ++pos;
    }
    // A dash with nothing behind it, as in "--M", gives an empty piece, which Apply refuses.
    std::string_view sw = text.substr(start, pos - start);
    if (!Apply(sw, options)) {
      *error = "unknown option -" + std::string(sw);
      return false;
    }
  }
  return true;
}

}  // namespace qxkpd
