/*
 * Loads both built runtime files with dlopen and checks the version and name they export, and the
 * names of the files themselves.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "plugin_paths.h"

namespace {

struct Runtime {
  const char* path;
  int32_t version;
  const char* name;
};

TEST(KpDllTest, EachRuntimeFileTellsItsVersion) {
  for (const Runtime& r :
       {Runtime{KPDLL25_PATH, 25, "KPDLL25"}, Runtime{KPDLL30_PATH, 30, "KPDLL30"}}) {
    SCOPED_TRACE(r.path);
    // Both files export the same two symbols, so RTLD_LOCAL keeps them apart; RTLD_NOW makes an
    // unresolved symbol fail here.
    void* module = dlopen(r.path, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto version = reinterpret_cast<int32_t (*)()>(dlsym(module, "KpRuntimeVersion"));
    auto name = reinterpret_cast<const char* (*)()>(dlsym(module, "KpRuntimeName"));
    ASSERT_NE(version, nullptr);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(version(), r.version);
    // Compares the text, not the pointer, and does so before dlclose, because the characters live
    // in the library.
    EXPECT_EQ(std::string(name()), r.name);
    dlclose(module);
  }
}

TEST(KpDllTest, FileNamesAreExactlyTheRuntimeNames) {
  EXPECT_TRUE(std::string(KPDLL25_PATH).ends_with("/KPDLL25.DLL"));
  EXPECT_TRUE(std::string(KPDLL30_PATH).ends_with("/KPDLL30.DLL"));
}

}  // namespace
