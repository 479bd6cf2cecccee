// The binding of one compiler library: loads it from the program directory,
// resolves its entries and calls its main entry under a guard.
#pragma once

#include <cstdint>
#include <string>

#include "compiler/kp_plugin.h"
#include "platform/console.h"
#include "platform/dll.h"
#include "platform/module.h"

namespace compiler {

enum CompilerKind : int32_t { kPascalCompiler = 0, kResourceCompiler = 1, kHelpCompiler = 2 };

// The library file and main entry of a kind; kinds outside 0 to 2 have none.
const char* LibraryFileName(int32_t kind);
const char* MainEntryName(int32_t kind);

class tcCompiler : public platform::tcDLL {
 public:
  // A library that cannot be loaded is reported as "last:CODE,PATH" on the
  // console and leaves an object without entries. A library without its main
  // entry throws platform::EDllFuncNotFound.
  tcCompiler(int32_t kind, platform::ModuleLoader& loader, const std::string& program_dir,
             platform::Console& console);

  // Calls the main entry. False when there is none or when the call raised an
  // error (an exception or a fatal signal); `error` then says what happened.
  bool Invoke(void* params, void* result, int32_t* returned, std::string* error);

  // Calls BREAKCOMPILER when the library exports it; what it throws is
  // dropped. It runs on another thread than the call it stops, so it is not
  // guarded against fatal signals.
  void Break();

  int32_t Kind() const { return Kind_; }
  bool HasBreakProc() const { return BreakProc != nullptr; }
  bool HasLoadDllProc() const { return LoadDllProc != nullptr; }
  bool HasFreeDllProc() const { return FreeDllProc != nullptr; }
  // The library takes the long form of the block (KPTEXTFORM said so).
  bool AcceptsLongTexts() const { return long_texts_; }

 private:
  KpInvokeEntry InvokeProc = nullptr;
  KpBreakEntry BreakProc = nullptr;
  KpLoadDllEntry LoadDllProc = nullptr;
  KpFreeDllEntry FreeDllProc = nullptr;
  int32_t Kind_;
  bool long_texts_ = false;
};

}  // namespace compiler
