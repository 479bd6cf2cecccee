// Compiler libraries for unit tests of the build driver: a module loader that
// "loads" any library of the program directory and hands out entries that
// record each call and run a test's reaction.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "compiler/kp_plugin.h"
#include "platform/module.h"

namespace test_support {

struct FakeLibraryCall {
  std::string entry;  // INVOKEKPC, INVOKERES, LOADKPDLL, ...
  KpCompileParams block{};
  std::string load_dir;  // LOADKPDLL's length-prefixed text
  // With long_texts: the five whole texts of the long form, in its order.
  std::vector<std::string> long_texts;
};

class FakeCompilerLibraries : public platform::ModuleLoader {
 public:
  FakeCompilerLibraries();
  ~FakeCompilerLibraries() override;

  void* Load(const std::string& path, int* error_code, std::string* error_text) override;
  void* Symbol(void* module, const std::string& name) override;
  void Free(void* module) override;

  // Library file names (as the build driver spells them) that do not exist.
  std::set<std::string> missing_libraries;
  // Entries that no library exports.
  std::set<std::string> missing_entries;
  // Every library exports KPTEXTFORM and takes the long form of the block.
  bool long_texts = false;
  // Runs inside each main entry call, after it was recorded; may call the
  // block's callback, throw, or change the block.
  std::function<void(const std::string& entry, KpCompileParams& block)> on_invoke;

  std::vector<FakeLibraryCall> calls;
  std::vector<std::string> loaded;  // paths handed to Load
  int freed = 0;

  std::vector<FakeLibraryCall> CallsOf(const std::string& entry) const;
};

}  // namespace test_support
