/*
 * Plays the compiler libraries in process: Load and Symbol hand out plain C functions, and each
 * call to one of these is recorded in the calls list in order. The C functions have no parameter
 * for the fake object, so they reach it through one file-wide pointer, set by the constructor. A
 * fake must therefore stay alive while its entries can be called, and the newest one gets the
 * calls.
 */
#include "support/fake_compiler_libraries.h"

#include <cstring>
#include <map>

namespace test_support {

namespace {

FakeCompilerLibraries* active = nullptr;
// Only its address matters: a handle that is not null, the same for every library.
int module_token = 0;

// The block holds the address as a number beside a length, so the text is copied by length and
// needs no closing NUL.
std::string LongText(const KpLongText& text) {
  return std::string(reinterpret_cast<const char*>(static_cast<std::uintptr_t>(text.address)),
                     static_cast<std::size_t>(text.length));
}

// Copies the block and, in the long form, the texts it points to, so the record doesn't depend on
// the caller's memory afterwards. The long texts are stored in a fixed order: source 0, library
// directories 1, output directory 2, options 3, include and source directories 4.
int32_t Invoke(const char* entry, void* params) {
  FakeLibraryCall call;
  call.entry = entry;
  std::memcpy(&call.block, params, sizeof call.block);
  if (active->long_texts) {
    const auto* block = static_cast<const KpCompileParamsLong*>(params);
    for (const KpLongText* text : {&block->source, &block->lib_dirs, &block->out_dir,
                                   &block->options, &block->inc_src_dirs}) {
      call.long_texts.push_back(LongText(*text));
    }
  }
  // Recorded before the hook runs, so a hook that looks at the calls finds this one last.
  active->calls.push_back(call);
  if (active->on_invoke) active->on_invoke(entry, *static_cast<KpCompileParams*>(params));
  return 0;
}

extern "C" int32_t FakeINVOKEKPC(void* params, void*) { return Invoke("INVOKEKPC", params); }
extern "C" int32_t FakeINVOKERES(void* params, void*) { return Invoke("INVOKERES", params); }
extern "C" int32_t FakeINVOKEHLP(void* params, void*) { return Invoke("INVOKEHLP", params); }
extern "C" void FakeLOADKPDLL(const unsigned char* dir) {
  FakeLibraryCall call;
  call.entry = "LOADKPDLL";
  // The directory is a Pascal string: its first byte is the length, so 3 followed by "/p/" gives
  // "/p/".
  call.load_dir.assign(reinterpret_cast<const char*>(dir + 1), dir[0]);
  active->calls.push_back(call);
}
extern "C" void FakeFREEKPDLL() { active->calls.push_back({"FREEKPDLL", {}, {}, {}}); }
extern "C" void FakeBREAKCOMPILER() { active->calls.push_back({"BREAKCOMPILER", {}, {}, {}}); }
extern "C" int32_t FakeKPTEXTFORM() { return KP_LONG_TEXTS; }

const std::map<std::string, void*>& Entries() {
  static const std::map<std::string, void*> entries = {
      {"INVOKEKPC", reinterpret_cast<void*>(&FakeINVOKEKPC)},
      {"INVOKERES", reinterpret_cast<void*>(&FakeINVOKERES)},
      {"INVOKEHLP", reinterpret_cast<void*>(&FakeINVOKEHLP)},
      {"LOADKPDLL", reinterpret_cast<void*>(&FakeLOADKPDLL)},
      {"FREEKPDLL", reinterpret_cast<void*>(&FakeFREEKPDLL)},
      {"BREAKCOMPILER", reinterpret_cast<void*>(&FakeBREAKCOMPILER)},
      {"KPTEXTFORM", reinterpret_cast<void*>(&FakeKPTEXTFORM)},
  };
  return entries;
}

}  // namespace

FakeCompilerLibraries::FakeCompilerLibraries() { active = this; }

FakeCompilerLibraries::~FakeCompilerLibraries() {
  // An older fake that is destroyed later must not disconnect the newer one.
  if (active == this) active = nullptr;
}

void* FakeCompilerLibraries::Load(const std::string& path, int* error_code,
                                  std::string* error_text) {
  loaded.push_back(path);
  // Missing libraries are listed by bare file name, so "/prog/KPDLL25.DLL" is looked up as
  // "KPDLL25.DLL". The failed attempt stays in the loaded list.
  const std::string file = path.substr(path.rfind('/') + 1);
  if (missing_libraries.count(file) != 0) {
    *error_code = 2;
    *error_text = path + ": cannot open shared object file";
    return nullptr;
  }
  return &module_token;
}

void* FakeCompilerLibraries::Symbol(void*, const std::string& name) {
  if (missing_entries.count(name) != 0) return nullptr;
  // Without long texts this entry is absent, which matches how Invoke then reads the block: the
  // short form only.
  if (name == "KPTEXTFORM" && !long_texts) return nullptr;
  const auto found = Entries().find(name);
  return found == Entries().end() ? nullptr : found->second;
}

void FakeCompilerLibraries::Free(void*) { ++freed; }

std::vector<FakeLibraryCall> FakeCompilerLibraries::CallsOf(const std::string& entry) const {
  std::vector<FakeLibraryCall> result;
  for (const FakeLibraryCall& call : calls) {
    if (call.entry == entry) result.push_back(call);
  }
  return result;
}

}  // namespace test_support
