/*
 * Drives tcDLL with a loader that records its calls, so that loading, freeing and entry lookup are
 * checked without a real module.
 */
#include "platform/dll.h"

#include <map>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace platform {
namespace {

class FakeLoader : public ModuleLoader {
 public:
  void* Load(const std::string& path, int* error_code, std::string* error_text) override {
    loaded.push_back(path);
    // Only "good" loads; "broken" gives code 8 and other paths give code 2.
    if (path == "good") {
      *error_code = 0;
      // A member's address serves as the handle: it is not null and differs from that of another
      // loader alive at the same time.
      return &module_;
    }
    *error_code = path == "broken" ? 8 : 2;
    *error_text = "cannot load " + path;
    return nullptr;
  }
  void* Symbol(void* module, const std::string& name) override {
    // Any other handle finds nothing, so a lookup succeeds only if tcDLL hands on exactly what
    // Load returned.
    if (module != &module_) return nullptr;
    auto it = symbols.find(name);
    return it == symbols.end() ? nullptr : it->second;
  }
  void Free(void* module) override { freed.push_back(module); }

  std::map<std::string, void*> symbols;
  std::vector<std::string> loaded;
  std::vector<void*> freed;

 private:
  int module_ = 0;
};

TEST(tcDLLTest, LoadsInTheConstructorAndFreesInTheDestructor) {
  FakeLoader loader;
  // Only its address matters; nothing is called through it.
  int entry = 0;
  loader.symbols["INVOKEKPC"] = &entry;
  void* handle = nullptr;
  {
    tcDLL dll(loader, "good");
    EXPECT_TRUE(dll.Loaded());
    EXPECT_EQ(dll.LastError(), 0u);
    EXPECT_EQ(dll.ModulePath(), "good");
    EXPECT_EQ(dll.GetProc("INVOKEKPC"), &entry);
    EXPECT_EQ(dll.FindProc("INVOKEKPC"), &entry);
    EXPECT_EQ(dll.FindProc("BREAKCOMPILER"), nullptr);
    handle = dll.Handle();
    // Nothing may be freed while the object lives; the handle is kept because `dll` is gone when
    // the list is compared.
    EXPECT_TRUE(loader.freed.empty());
  }
  EXPECT_EQ(loader.loaded, std::vector<std::string>{"good"});
  // A list of one shows that the loaded handle was freed, and freed once.
  EXPECT_EQ(loader.freed, std::vector<void*>{handle});
}

TEST(tcDLLTest, AMissingEntryThrowsWithItsName) {
  FakeLoader loader;
  tcDLL dll(loader, "good");
  try {
    dll.GetProc("LOADKPDLL");
    // Reached only if GetProc returns; without it a missing exception would pass unnoticed.
    FAIL() << "no exception";
  } catch (const EDllFuncNotFound& e) {
    EXPECT_STREQ(e.what(), "LOADKPDLL");
  }
}

TEST(tcDLLTest, AFailedLoadKeepsTheCode) {
  FakeLoader loader;
  {
    tcDLL missing(loader, "missing");
    EXPECT_FALSE(missing.Loaded());
    EXPECT_EQ(missing.LastError(), 2u);
    EXPECT_EQ(missing.ErrorText(), "cannot load missing");
    EXPECT_EQ(missing.FindProc("INVOKEKPC"), nullptr);
    EXPECT_THROW(missing.GetProc("INVOKEKPC"), EDllFuncNotFound);
    tcDLL broken(loader, "broken");
    EXPECT_EQ(broken.LastError(), 8u);
  }
  // Both objects are destroyed by now, and neither may hand its null handle to Free.
  EXPECT_TRUE(loader.freed.empty());
}

}  // namespace
}  // namespace platform
