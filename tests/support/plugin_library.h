// Helpers for the tests of the compiler libraries: loading a library the way
// the build driver does, filling the text slots of its block, and recording
// the messages it sends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "compiler/kp_plugin.h"

namespace test_support {

struct Message {
  std::string text;
  std::string file;
  int32_t kind;
  int32_t line;
  int32_t column;
  bool text_null = false;  // the library handed a null `msg`
  bool file_null = false;  // the library handed a null `file_name`
};

// The callback stored in the blocks; it appends to `RecordedMessages()`, a
// null text as the empty one.
void RecordMessage(const char* msg, const char* file_name, int32_t kind, int32_t line,
                   int32_t column);
std::vector<Message>& RecordedMessages();
// An extra action run after each recorded message (or none).
void SetMessageHook(void (*hook)(const Message&));
// All messages of `kind`.
std::vector<Message> MessagesOfKind(int32_t kind);

// A loaded compiler library. The constructor throws std::runtime_error with
// the loader's reason when the library cannot be loaded.
class Library {
 public:
  explicit Library(const std::string& path);
  ~Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  // The exported entry `name`, or null.
  void* Entry(const char* name) const;

 private:
  void* handle_;
};

// Fills `dest` (a slot of the block) with `text`, NUL-terminated.
void SetSlot(char* dest, const std::string& text);

}  // namespace test_support
