#include "installer/ini_name.h"

#include "platform/ascii_case.h"

namespace installer {

bool SameIniName(std::string_view a, std::string_view b) {
  return platform::EqualIgnoringAsciiCase(a, b);
}

}  // namespace installer
