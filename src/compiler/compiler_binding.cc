#include "compiler/compiler_binding.h"

#include <algorithm>
#include <vector>

namespace compiler {

namespace {

std::string LibraryPath(int32_t kind, const std::string& program_dir) {
  const char* file = LibraryFileName(kind);
  // A kind without a file gives the bare directory; adding a null pointer to the string would be
  // undefined.
  return program_dir + (file ? file : "");
}

template <typename Entry>
Entry EntryCast(void* address) {
  return reinterpret_cast<Entry>(address);
}

}  // namespace

const char* LibraryFileName(int32_t kind) {
  switch (kind) {
    case kPascalCompiler:
      return "QXKPD10.DLL";
    case kResourceCompiler:
      return "QXRCD10.DLL";
    case kHelpCompiler:
      return "QXHLPD10.DLL";
  }
  return nullptr;
}

const char* MainEntryName(int32_t kind) {
  switch (kind) {
    case kPascalCompiler:
      return "INVOKEKPC";
    case kResourceCompiler:
      return "INVOKERES";
    case kHelpCompiler:
      return "INVOKEHLP";
  }
  return nullptr;
}

tcCompiler::tcCompiler(int32_t kind, platform::ModuleLoader& loader, const std::string& program_dir,
                       platform::Console& console)
    : platform::tcDLL(loader, LibraryPath(kind, program_dir)), Kind_(kind) {
  if (!Loaded()) {
    console.WriteLine("last:" + std::to_string(LastError()) + "," + LibraryPath(kind, program_dir));
    return;
  }
  const char* main_entry = MainEntryName(kind);
  if (main_entry == nullptr) return;
  // GetProc throws when the main entry is missing, while FindProc gives null for the entries a
  // library may lack.
  InvokeProc = EntryCast<KpInvokeEntry>(GetProc(main_entry));
  BreakProc = EntryCast<KpBreakEntry>(FindProc("BREAKCOMPILER"));
  if (const auto text_form = EntryCast<KpTextFormEntry>(FindProc("KPTEXTFORM"))) {
    int32_t form = 0;
    std::string ignored;
    // A library whose answer raises is taken to know only the designed block.
    if (platform::GuardedCall([&] { form = text_form(); }, &ignored)) {
      long_texts_ = form == KP_LONG_TEXTS;
    }
  }
  LoadDllProc = EntryCast<KpLoadDllEntry>(FindProc("LOADKPDLL"));
  FreeDllProc = EntryCast<KpFreeDllEntry>(FindProc("FREEKPDLL"));
  // The two entries are used as a pair or not at all. The directory is passed with its length in
  // one byte, hence the limit of 255.
  if (LoadDllProc == nullptr || FreeDllProc == nullptr || program_dir.size() > 255) {
    LoadDllProc = nullptr;
    FreeDllProc = nullptr;
    return;
  }
  // One length byte, then the characters without a closing NUL: \"/prog/\" becomes 6 followed by
  // its six characters.
  std::vector<unsigned char> dir(program_dir.size() + 1);
  dir[0] = static_cast<unsigned char>(program_dir.size());
  std::copy(program_dir.begin(), program_dir.end(), dir.begin() + 1);
  std::string error;
  const KpLoadDllEntry load = LoadDllProc;
  if (!platform::GuardedCall([&] { load(dir.data()); }, &error)) {
    // Only this pair is given up; the main and break entries stay bound, so the library can still
    // be invoked.
    LoadDllProc = nullptr;
    FreeDllProc = nullptr;
  }
}

bool tcCompiler::Invoke(void* params, void* result, int32_t* returned, std::string* error) {
  if (InvokeProc == nullptr) {
    *error = "compiler library not loaded";
    return false;
  }
  const KpInvokeEntry invoke = InvokeProc;
  int32_t value = 0;
  const bool ok = platform::GuardedCall([&] { value = invoke(params, result); }, error);
  // After a failed call the caller's value is left as it was.
  if (ok && returned != nullptr) *returned = value;
  return ok;
}

void tcCompiler::Break() {
  if (BreakProc == nullptr) return;
  try {
    BreakProc();
  } catch (...) {
  }
}

}  // namespace compiler
