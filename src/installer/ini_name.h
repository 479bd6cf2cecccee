// How section names and keys of an ini file are compared.
#pragma once

#include <string_view>

namespace installer {

// Equal when the lengths are equal and every byte is equal, the ASCII letters
// A to Z being taken without regard to case. Bytes above 127 must be equal.
bool SameIniName(std::string_view a, std::string_view b);

}  // namespace installer
