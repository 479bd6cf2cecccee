/*
 * Loads a module when built, finds entries through the same loader and frees the module when
 * destroyed; a failed load leaves a null handle, which lookup and destructor test for.
 */
#include "platform/dll.h"

namespace platform {

tcDLL::tcDLL(ModuleLoader& loader, const std::string& path) : loader_(loader), path_(path) {
  int code = 0;
  module_ = loader_.Load(path_, &code, &error_text_);
  // The loader's code counts only without a module; with one the result is 0 whatever the loader
  // left.
  last_error_ = module_ != nullptr ? 0 : static_cast<uint32_t>(code);
}

tcDLL::~tcDLL() {
  if (module_ != nullptr) loader_.Free(module_);
}

void* tcDLL::GetProc(const std::string& name) {
  void* address = FindProc(name);
  if (address == nullptr) throw EDllFuncNotFound(name);
  return address;
}

void* tcDLL::FindProc(const std::string& name) {
  if (module_ == nullptr) return nullptr;
  return loader_.Symbol(module_, name);
}

}  // namespace platform
