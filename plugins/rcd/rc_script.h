// The statements of the resource script language of QXRCD10.DLL (described in
// plugins/README.md): compiling the tokens of a script (rcd/rc_lexer.h), with
// its includes and the files it names, into resources.
// Pure code: every file access goes through ScriptFiles.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rcd/rc_diagnostic.h"

namespace qxrcd {

enum ResourceType : uint16_t {
  kPointer = 1,
  kBitmap = 2,
  kIcon = 3,
  kString = 6,
  kFont = 7,
  kRcData = 10,
};

struct Resource {
  uint16_t type = 0;
  uint16_t id = 0;
  std::string data;
};

class ScriptFiles {
 public:
  virtual ~ScriptFiles() = default;
  // The path of the file `name` relative to the directory `dir` (which ends
  // in "/"), matched the way the platform matches names; nothing when missing.
  virtual std::optional<std::string> Find(const std::string& dir, const std::string& name) = 0;
  virtual bool Read(const std::string& path, std::string* contents) = 0;
};

struct CompiledScript {
  std::vector<Resource> resources;  // in the order of the script
  std::vector<Diagnostic> errors;   // empty when the script is good
};

// Compiles the script at `path` (already read as `text`).
CompiledScript CompileScript(const std::string& path, const std::string& text, ScriptFiles& files);

}  // namespace qxrcd
