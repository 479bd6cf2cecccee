// Modules loaded with the dynamic linker.
#pragma once

#include <string>

#include "platform/file_system.h"
#include "platform/module.h"

namespace platform {

class DlModuleLoader : public ModuleLoader {
 public:
  // `file_system` finds the module's file case-blind; it must outlive the
  // loader.
  explicit DlModuleLoader(FileSystem& file_system) : file_system_(file_system) {}

  // dlopen(RTLD_NOW | RTLD_LOCAL) of the file found case-blind. The name is
  // always taken as a path, never searched for along the library path.
  void* Load(const std::string& path, int* error_code, std::string* error_text) override;
  void* Symbol(void* module, const std::string& name) override;
  void Free(void* module) override;

 private:
  FileSystem& file_system_;
};

}  // namespace platform
