/*
 * Loads shared libraries for tests and collects the messages they send. RecordMessage turns each
 * callback into a Message and appends it to one process-wide list, which stays filled until a test
 * clears it.
 */
#include "support/plugin_library.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace test_support {
namespace {

void (*message_hook)(const Message&) = nullptr;

}  // namespace

std::vector<Message>& RecordedMessages() {
  static std::vector<Message> messages;
  return messages;
}

void RecordMessage(const char* msg, const char* file_name, int32_t kind, int32_t line,
                   int32_t column) {
  Message m{msg != nullptr ? msg : "",
            file_name != nullptr ? file_name : "",
            kind,
            line,
            column,
            msg == nullptr,
            file_name == nullptr};
  // Appended before the hook runs, so the hook finds the message in the list already.
  RecordedMessages().push_back(m);
  if (message_hook != nullptr) message_hook(m);
}

void SetMessageHook(void (*hook)(const Message&)) { message_hook = hook; }

std::vector<Message> MessagesOfKind(int32_t kind) {
  std::vector<Message> found;
  for (const Message& m : RecordedMessages()) {
    if (m.kind == kind) found.push_back(m);
  }
  return found;
}

// RTLD_NOW makes unresolved functions fail here and not at a later call.
Library::Library(const std::string& path) : handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
  if (handle_ == nullptr) throw std::runtime_error(std::string("dlopen: ") + dlerror());
}

Library::~Library() {
  if (handle_ != nullptr) dlclose(handle_);
}

void* Library::Entry(const char* name) const { return dlsym(handle_, name); }

void SetSlot(char* dest, const std::string& text) {
  // Longer text is cut to KP_TEXT_SLOT - 1 bytes, which leaves room for the NUL.
  std::size_t n = std::min(text.size(), static_cast<std::size_t>(KP_TEXT_SLOT - 1));
  std::memcpy(dest, text.data(), n);
  dest[n] = '\0';
}

}  // namespace test_support
