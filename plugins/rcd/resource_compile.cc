/*
 * Carries out one resource request: checks the options and paths, compiles the script, reports
 * through the messenger and writes a single output file. The script compiler does no file access
 * itself; it reaches the disk through DiskScriptFiles. Writing comes last, after the compile has
 * given no errors, so a refused or faulty script leaves earlier output alone.
 */
#include "rcd/resource_compile.h"

#include <algorithm>
#include <optional>

#include "common/files.h"
#include "common/text_util.h"
#include "rcd/rc_format.h"
#include "rcd/rc_script.h"

namespace qxrcd {
namespace {

using kpplugin::Messenger;

class DiskScriptFiles : public ScriptFiles {
 public:
  std::optional<std::string> Find(const std::string& dir, const std::string& name) override {
    if (name.empty()) return std::nullopt;
    // An absolute name ignores the script's directory.
    std::string path = name.front() == '/' ? name : kpplugin::JoinPath(dir, name);
    std::optional<std::string> found = kpplugin::ResolveCaseBlind(path);
    // A folder that matches the name counts as missing.
    if (!found || !kpplugin::IsRegularFile(*found)) return std::nullopt;
    return found;
  }
  bool Read(const std::string& path, std::string* contents) override {
    return kpplugin::ReadWholeFile(path, contents);
  }
};

// Case and spaces are ignored, so " -os2 " is taken as "-OS2". The whole string must match: "-OS2
// -WIN32" becomes "-OS2-WIN32" and is refused. On false the outputs are left untouched.
bool TargetFromOptions(const std::string& options, uint16_t* target, std::string* ext) {
  std::string upper = kpplugin::ToUpperAscii(options);
  upper.erase(std::remove(upper.begin(), upper.end(), ' '), upper.end());
  if (upper == "-OS2") {
    *target = kTargetOs2;
    *ext = ".KRF";
    return true;
  }
  if (upper == "-WIN32") {
    *target = kTargetWin32;
    *ext = ".KRW";
    return true;
  }
  return false;
}

}  // namespace

bool CompileResourceScript(const ResourceRequest& request, Messenger& messages) {
  // Returns false so that a caller can report and leave in one statement. These messages name the
  // script as requested, not as resolved.
  auto fatal = [&](const std::string& text) {
    messages.Send(kpplugin::kFatal, text, request.script);
    return false;
  };
  uint16_t target = 0;
  std::string ext;
  if (!TargetFromOptions(request.options, &target, &ext)) {
    return fatal("unknown option \"" + request.options + "\"");
  }
  if (request.script.empty()) return fatal("no resource script given");
  // From here on the spelling found on disk is used, which also decides the output's name.
  std::optional<std::string> script =
      kpplugin::ResolveCaseBlind(kpplugin::AbsolutePath(request.script));
  if (!script || !kpplugin::IsRegularFile(*script)) {
    return fatal("resource script not found: " + request.script);
  }
  if (request.out_dir.empty()) return fatal("no output directory given");
  std::optional<std::string> out =
      kpplugin::ResolveCaseBlind(kpplugin::AbsolutePath(request.out_dir));
  if (!out || !kpplugin::IsDirectory(*out)) {
    return fatal("output directory not found: " + request.out_dir);
  }
  // What is written there would land in some other folder.
  if (kpplugin::IsSymbolicLink(*out)) {
    // Needs its own check, because a link to a folder passes the directory test above.
    return fatal("output directory is a symbolic link: " + request.out_dir);
  }
  std::string text;
  if (!kpplugin::ReadWholeFile(*script, &text)) return fatal("cannot read " + *script);

  DiskScriptFiles files;
  CompiledScript compiled = CompileScript(*script, text, files);
  // Counts newline characters, so a last line without one is not included.
  int32_t lines = static_cast<int32_t>(std::count(text.begin(), text.end(), '\n'));
  // Sent before the errors, and also for a script that has some.
  messages.Send(kpplugin::kProgress, "", *script, lines);
  for (const Diagnostic& d : compiled.errors) {
    messages.Send(kpplugin::kError, d.text, d.file, d.line, d.column);
  }
  // All errors have been sent by now; leaving here keeps the output folder unchanged.
  if (!compiled.errors.empty()) return false;

  ResourceFile file;
  file.target = target;
  // The resources are moved, so the count reported below must come from file, not from compiled.
  file.resources = std::move(compiled.resources);
  // A request for curs_w32.rc that resolves to Curs_W32.RC gives Curs_W32.KRW.
  std::string name = kpplugin::Stem(*script) + ext;
  std::string error;
  if (!kpplugin::WriteFileReplacing(*out, name, WriteResourceFile(file), &error)) {
    return fatal(error);
  }
  messages.Send(kpplugin::kInformation, std::to_string(file.resources.size()) +
                                            " resources written to " +
                                            kpplugin::JoinPath(*out, name));
  return true;
}

}  // namespace qxrcd
