#include "kpd/pascal_compile.h"

#include <cstdlib>
#include <optional>
#include <vector>

#include "common/files.h"
#include "common/text_util.h"
#include "kpd/child_process.h"
#include "kpd/fpc_line.h"
#include "kpd/kp_options.h"
#include "kpd/pascal_header.h"

namespace qxkpd {
namespace {

using kpplugin::kFatal;
using kpplugin::kInformation;
using kpplugin::kProgress;
using kpplugin::Messenger;

// The source as given, or with ".pas" or ".pp" added, matched case-blind.
std::optional<std::string> FindSource(const std::string& source) {
  if (kpplugin::EndsWithIgnoreCase(source, ".pas") || kpplugin::EndsWithIgnoreCase(source, ".pp")) {
    std::optional<std::string> found = kpplugin::ResolveCaseBlind(source);
    if (found && kpplugin::IsRegularFile(*found)) return found;
  }
  for (const char* ext : {".pas", ".pp"}) {
    std::optional<std::string> found = kpplugin::ResolveCaseBlind(source + ext);
    if (found && kpplugin::IsRegularFile(*found)) return found;
  }
  return std::nullopt;
}

// A directory of a search list, matched case-blind; kept as given when it does
// not exist, so that fpc sees (and may warn about) the same name.
std::string SearchDir(const std::string& dir) {
  std::string absolute = kpplugin::AbsolutePath(dir);
  std::optional<std::string> found = kpplugin::ResolveCaseBlind(absolute);
  return found ? *found : absolute;
}

std::string OutputExtension(ModuleKind kind) {
  return kind == ModuleKind::kLibrary ? ".DLL" : ".EXE";
}

class PascalCompile {
 public:
  PascalCompile(const PascalRequest& request, Messenger& messages)
      : request_(request), messages_(messages) {}

  bool Run() {
    if (!Prepare()) return false;
    std::optional<std::string> work = kpplugin::MakeTempDirectory(out_dir_, &error_);
    if (!work) return Fatal(error_);
    work_dir_ = *work;
    bool ok = RunFpc() && PlaceOutputs();
    kpplugin::RemoveTree(work_dir_);
    return ok;
  }

 private:
  bool Fatal(const std::string& text) {
    messages_.Send(kFatal, text, source_.empty() ? request_.source : source_);
    return false;
  }

  bool Prepare() {
    std::string error;
    if (!ParseKpOptions(request_.options, &options_, &error)) return Fatal(error);
    if (request_.source.empty()) return Fatal("no source file given");
    std::optional<std::string> source = FindSource(kpplugin::AbsolutePath(request_.source));
    if (!source) return Fatal("source file not found: " + request_.source + "(.pas|.pp)");
    source_ = *source;
    if (request_.out_dir.empty()) return Fatal("no output directory given");
    std::optional<std::string> out =
        kpplugin::ResolveCaseBlind(kpplugin::AbsolutePath(request_.out_dir));
    if (!out || !kpplugin::IsDirectory(*out)) {
      return Fatal("output directory not found: " + request_.out_dir);
    }
    out_dir_ = *out;
    std::string text;
    if (!kpplugin::ReadWholeFile(source_, &text)) return Fatal("cannot read " + source_);
    header_ = ReadPascalHeader(text);
    if (header_.name.empty()) header_.name = kpplugin::Stem(source_);

    std::string name = FpcCommandName();
    std::optional<std::string> fpc = FindProgram(name);
    if (!fpc) return Fatal("Free Pascal compiler not found: " + name);
    fpc_ = *fpc;
    return true;
  }

  std::vector<std::string> Arguments() const {
    // -Cg: units may end up in a library, so all code is position independent.
    std::vector<std::string> args = {fpc_, "-vewnhib", "-Cg"};
    args.insert(args.end(), options_.fpc_switches.begin(), options_.fpc_switches.end());
    args.push_back("-dKP_" + options_.target);
    if (options_.app_type == 1) args.push_back("-dKP_WINDOWED");
    args.push_back("-FU" + out_dir_);
    args.push_back("-FE" + work_dir_);
    if (header_.kind != ModuleKind::kUnit) {
      args.push_back("-o" + kpplugin::JoinPath(work_dir_, header_.name));
    }
    args.push_back("-Fu" + out_dir_);
    for (const std::string& dir : kpplugin::SplitList(request_.lib_dirs)) {
      args.push_back("-Fu" + SearchDir(dir));
    }
    for (const std::string& dir : kpplugin::SplitList(request_.inc_dirs)) {
      args.push_back("-Fu" + SearchDir(dir));
      args.push_back("-Fi" + SearchDir(dir));
    }
    args.push_back(source_);
    return args;
  }

  void OnLine(std::string_view line) {
    FpcMessage msg = ParseFpcLine(line);
    if (msg.kind == kProgress) {
      if (msg.lines_compiled) {
        msg.file = source_;
      } else {
        // fpc names files relative to its working directory, the work directory.
        if (msg.file.empty() || msg.file.front() != '/') {
          msg.file = kpplugin::AbsolutePath(kpplugin::JoinPath(work_dir_, msg.file));
        }
        compiled_.push_back(msg.file);
      }
    }
    messages_.Send(static_cast<kpplugin::MessageKind>(msg.kind), msg.text, msg.file, msg.line,
                   msg.column);
  }

  bool RunFpc() {
    ChildOutcome outcome =
        RunChild(Arguments(), work_dir_, [this](std::string_view line) { OnLine(line); });
    if (outcome.broken) return Fatal("the compile was stopped");
    if (!outcome.started) return Fatal("cannot start " + fpc_ + ": " + outcome.start_error);
    if (!outcome.wait_error.empty()) {
      return Fatal("cannot learn how " + fpc_ + " ended: " + outcome.wait_error);
    }
    if (!outcome.exited) {
      return Fatal(fpc_ + " was ended by signal " + std::to_string(outcome.signal));
    }
    if (outcome.exit_status != 0) {
      if (messages_.errors() == 0) {
        return Fatal(fpc_ + " failed with exit status " + std::to_string(outcome.exit_status));
      }
      return false;
    }
    return messages_.errors() == 0;
  }

  bool Place(const std::string& from, const std::string& name, bool move) {
    std::string error;
    bool ok = move ? kpplugin::MoveFileReplacing(from, out_dir_, name, &error)
                   : kpplugin::CopyFileReplacing(from, out_dir_, name, &error);
    if (!ok) return Fatal(error);
    messages_.Send(kInformation, "Output: " + kpplugin::JoinPath(out_dir_, name));
    return true;
  }

  // Programs and libraries are moved out of the work directory under their
  // own names; each unit compiled gets a copy of its .ppu under its own name
  // and the unit extension, while the .ppu and .o stay for later compiles.
  bool PlaceOutputs() {
    if (header_.kind != ModuleKind::kUnit) {
      std::string built = kpplugin::JoinPath(work_dir_, header_.name);
      if (!kpplugin::IsRegularFile(built)) return Fatal("fpc wrote no " + header_.name);
      if (!Place(built, header_.name + OutputExtension(header_.kind), true)) return false;
    }
    for (const std::string& file : compiled_) {
      std::string text;
      if (!kpplugin::ReadWholeFile(file, &text)) continue;
      PascalHeader unit = ReadPascalHeader(text);
      if (unit.kind != ModuleKind::kUnit) continue;
      std::string ppu_name = kpplugin::Stem(file) + ".ppu";
      std::optional<std::string> ppu =
          kpplugin::ResolveCaseBlind(kpplugin::JoinPath(out_dir_, ppu_name));
      if (!ppu) return Fatal("fpc wrote no " + ppu_name);
      std::string name = unit.name.empty() ? kpplugin::Stem(file) : unit.name;
      if (!Place(*ppu, name + options_.unit_ext, false)) return false;
    }
    return true;
  }

  const PascalRequest& request_;
  Messenger& messages_;
  KpOptions options_;
  std::string source_;
  std::string out_dir_;
  std::string work_dir_;
  std::string fpc_;
  std::string error_;
  PascalHeader header_;
  std::vector<std::string> compiled_;
};

}  // namespace

std::string FpcCommandName() {
  const char* fpc = std::getenv("QXKPD_FPC");
  return (fpc != nullptr && *fpc != '\0') ? std::string(fpc) : std::string("fpc");
}

bool CompilePascal(const PascalRequest& request, Messenger& messages) {
  return PascalCompile(request, messages).Run();
}

}  // namespace qxkpd
