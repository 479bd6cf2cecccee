// Any text compiled as a resource script: no crash, no hang, every error placed.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz_check.h"
#include "rcd/rc_script.h"

namespace {

// The script itself (so that it can include itself), a header and a data file.
class FixedFiles : public qxrcd::ScriptFiles {
 public:
  explicit FixedFiles(const std::string& script) : script_(script) {}
  std::optional<std::string> Find(const std::string& dir, const std::string& name) override {
    if (name == "Fuzz.RC" || name == "Ids.h" || name == "Arrow.ptr") return dir + name;
    return std::nullopt;
  }
  bool Read(const std::string& path, std::string* contents) override {
    if (path.ends_with(".RC")) {
      *contents = script_;
    } else if (path.ends_with(".h")) {
      *contents = "#define IDP_ARROW 1\n";
    } else {
      *contents = std::string("PTR\0\x01\xff", 6);
    }
    return true;
  }

 private:
  const std::string& script_;
};

constexpr std::size_t kMaxScript = 64 * 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size > kMaxScript) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  FixedFiles files(text);
  const qxrcd::CompiledScript script = qxrcd::CompileScript("/src/RC/Fuzz.RC", text, files);
  for (const qxrcd::Diagnostic& error : script.errors) {
    FUZZ_CHECK(!error.file.empty() && error.line >= 1 && error.column >= 1 && !error.text.empty());
  }
  return 0;
}
