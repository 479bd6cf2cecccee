#include "platform/dl_module_loader.h"

#include <dlfcn.h>

namespace platform {
namespace {

constexpr int kFileNotFound = 2;
constexpr int kNotLoadable = 8;

}  // namespace

void* DlModuleLoader::Load(const std::string& path, int* error_code, std::string* error_text) {
  std::string resolved = file_system_.Resolve(path);
  // A name without "/" would make dlopen search the library path and load
  // some other file of that name.
  if (resolved.find('/') == std::string::npos) resolved = "./" + resolved;
  if (!file_system_.Exists(resolved)) {
    *error_code = kFileNotFound;
    *error_text = resolved + ": no such file";
    return nullptr;
  }
  dlerror();
  void* module = dlopen(resolved.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    const char* text = dlerror();  // copied at once: the next dl call overwrites it
    *error_code = kNotLoadable;
    *error_text = text != nullptr ? text : resolved + ": cannot be loaded";
    return nullptr;
  }
  *error_code = 0;
  error_text->clear();
  return module;
}

void* DlModuleLoader::Symbol(void* module, const std::string& name) {
  if (module == nullptr) return nullptr;
  dlerror();
  return dlsym(module, name.c_str());
}

void DlModuleLoader::Free(void* module) {
  if (module != nullptr) dlclose(module);
}

}  // namespace platform
