/*
 * Loads a real shared object and files that must be refused through DlModuleLoader in a temporary
 * directory, to pin the error codes, the error text and the exact matching of entry names.
 */
#include "platform/dl_module_loader.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "gtest/gtest.h"
#include "platform/posix_file_system.h"
#include "support/temp_dir.h"

namespace platform {
namespace {

class DlModuleLoaderTest : public testing::Test {
 protected:
  std::string Path(const std::string& name) const { return temp_.path() + "/" + name; }

  test_support::TempDir temp_;
  PosixFileSystem fs_;
  // Declared after fs_, so it is built later and destroyed earlier than the file system it refers
  // to.
  DlModuleLoader loader_{fs_};
};

TEST_F(DlModuleLoaderTest, LoadsAModuleFoundCaseBlindAndFindsItsEntry) {
  // Stored under capitals and asked for in small letters, so on a case-sensitive disk only the
  // case-blind lookup can find it.
  std::filesystem::copy_file(PLATFORM_TEST_MODULE, Path("QXKPD10.DLL"));
  // Starts at a value that Load does not set, so the 0 below must come from Load.
  int code = -1;
  std::string text = "unchanged";
  void* module = loader_.Load(Path("qxkpd10.dll"), &code, &text);
  ASSERT_NE(module, nullptr) << text;
  EXPECT_EQ(code, 0);
  void* entry = loader_.Symbol(module, "TESTENTRY");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(reinterpret_cast<int32_t (*)()>(entry)(), 42);
  EXPECT_EQ(loader_.Symbol(module, "testentry"), nullptr);  // entries keep their exact names
  EXPECT_EQ(loader_.Symbol(module, "MISSING"), nullptr);
  loader_.Free(module);
}

TEST_F(DlModuleLoaderTest, AMissingFileIsCode2) {
  int code = 0;
  std::string text;
  EXPECT_EQ(loader_.Load(Path("QXRCD10.DLL"), &code, &text), nullptr);
  EXPECT_EQ(code, 2);
  EXPECT_FALSE(text.empty());
}

TEST_F(DlModuleLoaderTest, AFileThatIsNoModuleIsCode8WithTheLoadersText) {
  // The temporary stream closes at the end of the statement, so the text is in the file before
  // Load opens it.
  std::ofstream(Path("QXRCD10.DLL")) << "not a shared object";
  int code = 0;
  std::string text;
  EXPECT_EQ(loader_.Load(Path("QXRCD10.DLL"), &code, &text), nullptr);
  EXPECT_EQ(code, 8);
  // The wording belongs to the dynamic linker, so only the file's name in it is checked.
  EXPECT_NE(text.find("QXRCD10.DLL"), std::string::npos) << text;
}

TEST_F(DlModuleLoaderTest, ABareNameIsNotSearchedAlongTheLibraryPath) {
  int code = 0;
  std::string text;
  // libc exists on the library path, but not in the current directory.
  EXPECT_EQ(loader_.Load("libc.so.6", &code, &text), nullptr);
  EXPECT_EQ(code, 2);
}

}  // namespace
}  // namespace platform
