// The error of the ini classes.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace installer {

class EIniFileError : public std::runtime_error {
 public:
  // `file_name` and `reason` (the system's text) name what failed, for the
  // line on standard error; the message is what the console shows.
  explicit EIniFileError(const std::string& message, std::string file_name = "",
                         std::string reason = "")
      : std::runtime_error(message), file_name_(std::move(file_name)), reason_(std::move(reason)) {}

  const std::string& file_name() const { return file_name_; }
  const std::string& reason() const { return reason_; }

 private:
  std::string file_name_;
  std::string reason_;
};

// The message when an ini file can be neither opened nor made.
inline constexpr const char kCannotOpenIniFile[] = "Cannot open ini-file.";

}  // namespace installer
