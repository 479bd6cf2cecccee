// Loadable modules (shared libraries) and the guarded call into them.
#pragma once

#include <functional>
#include <string>

namespace platform {

class ModuleLoader {
 public:
  virtual ~ModuleLoader() = default;

  // Loads a module; on failure returns nullptr and sets `error_code`
  // (2: the file does not exist, 8: it exists but is not a loadable library)
  // and `error_text` (what the loader said).
  virtual void* Load(const std::string& path, int* error_code, std::string* error_text) = 0;
  // The address of an exported entry, or nullptr.
  virtual void* Symbol(void* module, const std::string& name) = 0;
  virtual void Free(void* module) = 0;
};

// Runs `call`. A C++ exception that leaves it, or a fatal signal (SIGSEGV,
// SIGBUS, SIGFPE, SIGILL, SIGABRT) raised while it runs, is caught and
// reported as false with a description in `error`; the handlers are installed
// only for the duration of the call. Returns true when `call` returned.
bool GuardedCall(const std::function<void()>& call, std::string* error);

}  // namespace platform
