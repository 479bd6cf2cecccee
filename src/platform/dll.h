// The runtime's module wrapper: a loaded module and the OS return code of the
// load, with its entries found by name.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/module.h"

namespace platform {

// An entry that the module does not export; what() is the entry's name.
class EDllFuncNotFound : public std::runtime_error {
 public:
  explicit EDllFuncNotFound(const std::string& name) : std::runtime_error(name) {}
};

class tcDLL {
 public:
  // Loads the module at once; `loader` must outlive the object.
  tcDLL(ModuleLoader& loader, const std::string& path);
  virtual ~tcDLL();  // frees the module
  tcDLL(const tcDLL&) = delete;
  tcDLL& operator=(const tcDLL&) = delete;

  bool Loaded() const { return module_ != nullptr; }
  // 0 after a load, 2 when the file does not exist, 8 when it is not a
  // loadable module.
  uint32_t LastError() const { return last_error_; }
  // What the loader said when the load failed.
  const std::string& ErrorText() const { return error_text_; }
  const std::string& ModulePath() const { return path_; }
  void* Handle() const { return module_; }

  // The entry's address; throws EDllFuncNotFound when there is none (also
  // when the module did not load).
  void* GetProc(const std::string& name);
  // The entry's address, or nullptr.
  void* FindProc(const std::string& name);

 private:
  ModuleLoader& loader_;
  std::string path_;
  void* module_ = nullptr;
  uint32_t last_error_ = 0;
  std::string error_text_;
};

}  // namespace platform
