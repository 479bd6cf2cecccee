// Helpers for the tests of the compiler libraries: loading a library the way
// the build driver does, and recording the messages it sends. Temporary trees
// and file contents come from tests/support (test_support).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "compiler/kp_plugin.h"

namespace plugintest {

// Makes `path` and the directories above it (an existing one is no error).
void MakeDirs(const std::string& path);
// The names in `dir`, sorted; hidden names included.
std::vector<std::string> ListDir(const std::string& dir);

// Runs `program` without arguments and returns what it printed (stdout).
std::string RunAndCapture(const std::string& program, int* exit_status);

struct Message {
  std::string text;
  std::string file;
  int32_t kind;
  int32_t line;
  int32_t column;
};

// The callback stored in the blocks; it appends to `RecordedMessages()`.
void RecordMessage(const char* msg, const char* file_name, int32_t kind, int32_t line,
                   int32_t column);
std::vector<Message>& RecordedMessages();
// An extra action run after each recorded message (or none).
void SetMessageHook(void (*hook)(const Message&));
// All messages of `kind`.
std::vector<Message> MessagesOfKind(int32_t kind);

// A loaded compiler library; the test fails when it cannot be loaded.
class Library {
 public:
  explicit Library(const std::string& path);
  ~Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  void* Entry(const char* name) const;
  bool loaded() const { return handle_ != nullptr; }

 private:
  void* handle_;
};

// Fills `dest` (a slot of the block) with `text`, NUL-terminated.
void SetSlot(char* dest, const std::string& text);

// Sets an environment variable for the lifetime of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  bool had_old_;
  std::string old_;
};

}  // namespace plugintest
