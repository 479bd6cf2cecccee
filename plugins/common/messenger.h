// Reports messages through the callback of the parameter block.
#pragma once

#include <cstdint>
#include <string>

#include "compiler/kp_plugin.h"

namespace kpplugin {

enum MessageKind : int32_t {
  kProgress = 1,
  kInformation = 2,
  kWarning = 3,
  kError = 4,
  kFatal = 5,
};

class Messenger {
 public:
  explicit Messenger(KpMessageCallback callback) : callback_(callback) {}

  void Send(MessageKind kind, const std::string& text, const std::string& file = std::string(),
            int32_t line = 0, int32_t column = 0) {
    if (kind == kError || kind == kFatal) ++errors_;
    if (callback_ != nullptr) callback_(text.c_str(), file.c_str(), kind, line, column);
  }

  // Errors and fatal errors reported so far.
  int errors() const { return errors_; }

 private:
  KpMessageCallback callback_;
  int errors_ = 0;
};

}  // namespace kpplugin
