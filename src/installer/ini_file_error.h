// The error of the ini classes.
#pragma once

#include <stdexcept>
#include <string>

namespace installer {

class EIniFileError : public std::runtime_error {
 public:
  explicit EIniFileError(const std::string& message) : std::runtime_error(message) {}
};

// The message when an ini file can be neither opened nor made.
inline constexpr const char kCannotOpenIniFile[] = "Cannot open ini-file.";

}  // namespace installer
