#include "kpd/pascal_compile.h"

#include <cstdlib>
#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "common/copy_placing.h"
#include "common/files.h"
#include "common/folder_names.h"
#include "common/text_util.h"
#include "kpd/child_process.h"
#include "kpd/fpc_environment.h"
#include "kpd/fpc_installation.h"
#include "kpd/fpc_line.h"
#include "kpd/group_options.h"
#include "kpd/kp_options.h"
#include "kpd/opened_files.h"
#include "kpd/output_reuse.h"
#include "kpd/pascal_header.h"
#include "kpd/short_paths.h"
#include "kpd/unit_outputs.h"
#include "kpd/win32_toolchain.h"

namespace qxkpd {
namespace {

using kpplugin::kFatal;
using kpplugin::kInformation;
using kpplugin::kProgress;
using kpplugin::Messenger;

// The work directories are ".qxkpd-PID-XXXXXX" in the output directory.
constexpr char kWorkDirectoryTag[] = "qxkpd";

// How many of fpc's lines pass between two looks at the opened files.
constexpr long long kLinesPerCollect = 64;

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

// What tells one version of a file from the next, as text.
std::string VersionText(const std::string& path) {
  std::optional<kpplugin::FileVersion> version = kpplugin::VersionOf(path);
  if (!version) return path + " missing";
  return path + " " + std::to_string(version->modified) + " " + std::to_string(version->size) +
         " " + std::to_string(version->inode);
}

// Where fpc was looked for under `name`: a path as it is (from QXKPD_FPC),
// a bare name in the folders of PATH.
std::string FpcSearched(const std::string& name) {
  if (name.find('/') != std::string::npos) return name + " (QXKPD_FPC)";
  const char* path = std::getenv("PATH");
  return name + " in PATH " + (path != nullptr && *path != '\0' ? path : "(empty)");
}

// The arguments joined by blanks, each one that holds a blank or a quote
// quoted as a shell takes it.
std::string CommandLineText(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& arg : args) {
    if (!text.empty()) text += ' ';
    if (!arg.empty() && arg.find_first_of(" \t'\"\\$`") == std::string::npos) {
      text += arg;
      continue;
    }
    text += '\'';
    for (const char c : arg) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    text += '\'';
  }
  return text;
}

class PascalCompile {
 public:
  PascalCompile(const PascalRequest& request, Messenger& messages)
      : request_(request), messages_(messages) {}

  bool Run() {
    if (!Prepare()) return false;
    // One listing of the output folder serves until fpc runs.
    out_names_ = kpplugin::FolderNames(out_dir_);
    // No link in the output folder leads fpc or the library elsewhere.
    if (!TidyOutputFolder(out_names_, options_.unit_ext, &error_)) return Fatal(error_);
    // A compile that was killed could not remove its work directory.
    kpplugin::RemoveAbandonedTempDirectories(out_names_, kWorkDirectoryTag);
    std::optional<std::string> work =
        kpplugin::MakeOwnedTempDirectory(out_dir_, kWorkDirectoryTag, &error_);
    if (!work) return Fatal(error_);
    work_dir_ = *work;
    out_names_.Add(kpplugin::BaseName(work_dir_), false);
    bool ok = MakeShortPaths() && PrepareReuse();
    if (ok && reuse_->UpToDate()) {
      messages_.Send(kInformation, "Up to date: " + source_);
    } else if (ok) {
      const bool compiled = RunFpc() && PlaceOutputs();
      ok = FinishReuse(compiled) && compiled;
    }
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
    if (!source) {
      return Fatal("no source " + request_.source + ".pas or " + request_.source + ".pp");
    }
    source_ = *source;
    if (request_.out_dir.empty()) return Fatal("no output directory given");
    std::optional<std::string> out =
        kpplugin::ResolveCaseBlind(kpplugin::AbsolutePath(request_.out_dir));
    if (!out || !kpplugin::IsDirectory(*out)) {
      return Fatal("output directory not found: " + request_.out_dir);
    }
    // Its plain files are removed and written: through a link that would be
    // some other folder.
    if (kpplugin::IsSymbolicLink(*out)) {
      return Fatal("output directory is a symbolic link: " + request_.out_dir);
    }
    out_dir_ = *out;
    for (const std::string& dir : kpplugin::SplitList(request_.inc_dirs)) {
      include_dirs_.push_back(SearchDir(dir));
    }
    std::optional<PascalHeader> header = ReadPascalHeaderOfFile(source_, include_dirs_);
    if (!header) return Fatal("cannot read " + source_);
    header_ = *header;
    if (header_.name.empty()) header_.name = kpplugin::Stem(source_);
    if (!ReadGroupOptions()) return false;

    std::string name = FpcCommandName();
    std::optional<std::string> fpc = FindProgram(name);
    if (!fpc) {
      // Said without a source: every request of the build meets it alike.
      messages_.Send(kFatal, "Free Pascal compiler not found: " + FpcSearched(name));
      return false;
    }
    fpc_ = *fpc;
    return FindBaseUnitDir();
  }

  // <source name>.fpcopt beside the source, when there is one.
  bool ReadGroupOptions() {
    std::optional<std::string> file = kpplugin::ResolveCaseBlind(
        kpplugin::DirName(source_) + kpplugin::Stem(source_) + std::string(kGroupOptionsExtension));
    if (!file || !kpplugin::IsRegularFile(*file)) return true;
    std::string text;
    if (!kpplugin::ReadWholeFile(*file, &text)) return Fatal("cannot read " + *file);
    GroupOptionsError error;
    if (!ParseGroupOptions(text, kpplugin::BaseName(*file), &group_options_, &error)) {
      messages_.Send(kFatal, error.text, *file, error.line, error.column);
      return false;
    }
    return true;
  }

  bool FindBaseUnitDir() {
    BaseUnits base = FindBaseUnits(fpc_, out_dir_, [this](std::string_view line) {
      FpcMessage msg = ParseFpcLine(line);
      messages_.Send(static_cast<kpplugin::MessageKind>(msg.kind), msg.text, msg.file, msg.line,
                     msg.column);
    });
    if (base.query_failed) return Ended(base.failed_run);
    if (base.dir.empty()) return Fatal(base.problem);
    base_unit_dir_ = base.dir;
    compiler_ = base.compiler.empty() ? fpc_ : base.compiler;
    return !ForWindows() || UseWin32Toolchain(base.version);
  }

  // A Win32 request compiles for i386-win32: the cross compiler is run itself,
  // on its own runtime units, which stand in for the installation's in the
  // command line and the identity of the compile.
  bool ForWindows() const { return options_.target == "WIN32"; }

  bool UseWin32Toolchain(const std::string& version) {
    Win32ToolchainSearch search = FindWin32Toolchain(version);
    if (!search.found) return Fatal(search.problem);
    fpc_ = search.found->compiler;
    compiler_ = search.found->compiler;
    base_unit_dir_ = search.found->rtl;
    return true;
  }

  // Every folder that fpc is given, in the order of its command line, so
  // that each can get a short name.
  bool MakeShortPaths() {
    std::vector<std::string> folders = {base_unit_dir_, out_dir_, work_dir_};
    for (const std::string& dir : kpplugin::SplitList(request_.lib_dirs)) {
      folders.push_back(SearchDir(dir));
    }
    folders.insert(folders.end(), include_dirs_.begin(), include_dirs_.end());
    folders.push_back(kpplugin::DirName(source_));
    if (!short_paths_.Make(folders, out_dir_, &error_, &out_names_)) return Fatal(error_);
    // Links made there (and those of killed compiles removed) change the output folder.
    if (!short_paths_.root().empty() &&
        kpplugin::DirName(short_paths_.root()) == kpplugin::JoinPath(out_dir_, "")) {
      out_names_ = kpplugin::FolderNames(out_dir_);
    }
    return true;
  }

  // The command line, each folder given to fpc as `short_path` names it.
  std::vector<std::string> Arguments(
      const std::function<std::string(const std::string&)>& short_path) const {
    // -Cg: units may end up in a library, so all code is position independent
    // (on Linux; Windows code is relocated, and fpc warns that it ignores -Cg).
    // -n: no configuration file of the machine; -l -Sgic -Xs: what Free
    // Pascal's standard configuration sets for every build.
    std::vector<std::string> args = {fpc_, "-n", "-l", "-Sgic", "-Xs", "-vewnhib"};
    if (ForWindows()) {
      args.push_back("-Twin32");
    } else {
      args.push_back("-Cg");
    }
    args.insert(args.end(), options_.fpc_switches.begin(), options_.fpc_switches.end());
    args.push_back("-dKP_" + options_.target);
    if (options_.app_type == 1) args.push_back("-dKP_WINDOWED");
    args.insert(args.end(), group_options_.begin(), group_options_.end());
    args.push_back("-Fu" + short_path(base_unit_dir_));
    args.push_back("-FU" + short_path(out_dir_));
    args.push_back("-FE" + short_path(work_dir_));
    if (header_.kind != ModuleKind::kUnit) {
      args.push_back("-o" + short_path(kpplugin::JoinPath(work_dir_, header_.name)));
    }
    args.push_back("-Fu" + short_path(out_dir_));
    for (const std::string& dir : kpplugin::SplitList(request_.lib_dirs)) {
      args.push_back("-Fu" + short_path(SearchDir(dir)));
    }
    for (const std::string& dir : include_dirs_) {
      args.push_back("-Fu" + short_path(dir));
      args.push_back("-Fi" + short_path(dir));
    }
    args.push_back(short_path(source_));
    return args;
  }

  void OnLine(std::string_view line) {
    // fpc names the files of long folders by their short names.
    FpcMessage msg = ParseFpcLine(short_paths_.Real(line));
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
    // The queue of events holds thousands: taking them now and then is enough.
    if (opened_ && ++lines_ % kLinesPerCollect == 0) opened_->Collect();
    messages_.Send(static_cast<kpplugin::MessageKind>(msg.kind), msg.text, msg.file, msg.line,
                   msg.column);
  }

  bool RunFpc() {
    units_before_ = ListUnitFiles(out_names_);
    // The output folder first: a library folder that is the same folder is
    // watched under its name.
    std::vector<std::string> watched = {out_dir_};
    for (const std::string& dir : kpplugin::SplitList(request_.lib_dirs)) {
      watched.push_back(SearchDir(dir));
    }
    watched.insert(watched.end(), include_dirs_.begin(), include_dirs_.end());
    watched.push_back(kpplugin::DirName(source_));
    // What fpc reads of its base runtime units too.
    watched.push_back(base_unit_dir_);
    opened_.emplace(watched);
    // The command line in the log, the folders under their real names, so
    // that a unit fpc cannot find can be explained from it.
    messages_.Send(kInformation,
                   "fpc command line: " +
                       CommandLineText(Arguments([](const std::string& path) { return path; })));
    ChildOutcome outcome =
        RunChild(Arguments([this](const std::string& path) { return short_paths_.Short(path); }),
                 short_paths_.Short(work_dir_), FpcEnvironment(fpc_),
                 [this](std::string_view line) { OnLine(line); });
    opened_units_ = opened_->Paths();
    opened_.reset();
    // fpc wrote its units into the output folder.
    out_names_ = kpplugin::FolderNames(out_dir_);
    return Ended(outcome);
  }

  // What decides how fpc compiles: the compiler and its base units (each file
  // with its version), the environment it gets and the whole command line,
  // the folders under their real names and the work directory, which is new
  // each time, as "<work>".
  std::string Identity() const {
    std::vector<std::string> parts = {
        VersionText(fpc_), VersionText(compiler_), VersionText(base_unit_dir_),
        VersionText(kpplugin::JoinPath(base_unit_dir_, "system.ppu"))};
    const std::vector<std::string> env = FpcEnvironment(fpc_);
    parts.insert(parts.end(), env.begin(), env.end());
    const std::vector<std::string> args = Arguments([this](const std::string& path) {
      if (path.compare(0, work_dir_.size(), work_dir_) != 0) return path;
      return "<work>" + path.substr(work_dir_.size());
    });
    parts.insert(parts.end(), args.begin(), args.end());
    std::string identity;
    for (const std::string& part : parts) {
      identity += std::to_string(part.size()) + ":" + part + "\n";
    }
    return identity;
  }

  // Puts the output folder in order for this compile: see output_reuse.h.
  bool PrepareReuse() {
    std::vector<std::string> folders = include_dirs_;
    folders.push_back(kpplugin::DirName(source_));
    RequestRecord now;
    now.identity = Identity();
    // fpc is spared for a unit whose units all lie in the output folder or in
    // the folders of its sources, and for a program or library, whose
    // library folders are stamped whole; -B asks for every unit to be
    // compiled again.
    bool may_skip = !options_.build_all;
    std::vector<std::string> libraries;
    for (const std::string& dir : kpplugin::SplitList(request_.lib_dirs)) {
      libraries.push_back(SearchDir(dir));
      if (header_.kind == ModuleKind::kUnit &&
          kpplugin::JoinPath(libraries.back(), "") != kpplugin::JoinPath(out_dir_, "")) {
        may_skip = false;
      }
    }
    reuse_.emplace(out_dir_, source_, options_.unit_ext, folders, &out_names_, work_dir_,
                   [this](const std::string& name) { return short_paths_.Real(name); });
    reuse_->SetLibraryFolders(libraries);
    // A failed compile leaves no program or library, as in a folder emptied
    // before the build.
    if (header_.kind != ModuleKind::kUnit) {
      reuse_->SetProduct(header_.name + OutputExtension(header_.kind));
    }
    return reuse_->Prepare(now, may_skip, &error_) || Fatal(error_);
  }

  // Records what fpc wrote and reached, successful or not.
  bool FinishReuse(bool compiled) {
    std::vector<WrittenUnit> written;
    if (compiled) {
      written = placed_units_;
    } else {
      for (const std::string& ppu : WrittenUnitFiles(units_before_, UnitsAfterFpc())) {
        written.push_back({ppu, SourceOf(ppu), ""});
      }
    }
    std::set<std::string> compiled_units;
    for (const std::string& file : compiled_) {
      const bool main = kpplugin::EqualsIgnoreCase(kpplugin::Stem(file), kpplugin::Stem(source_));
      if (main && header_.kind != ModuleKind::kUnit) continue;  // a program makes no .ppu
      compiled_units.insert(UnitKey(kpplugin::Stem(file)));
    }
    std::optional<OpenedUnits> opened;
    if (opened_units_) {
      opened.emplace();
      const std::string here = kpplugin::JoinPath(out_dir_, "");
      for (const std::string& path : *opened_units_) {
        opened->files.insert(path);
        if (!kpplugin::EndsWithIgnoreCase(path, ".ppu")) continue;
        if (kpplugin::DirName(path) == here) {
          opened->here.insert(kpplugin::BaseName(path));
        } else {
          opened->elsewhere.insert(path);
        }
      }
    }
    auto copy_name = [this](const UnitRecord& unit) {
      std::optional<PascalHeader> heading = ReadPascalHeaderOfFile(unit.source, include_dirs_);
      return UnitOutputName(unit.ppu, heading) + options_.unit_ext;
    };
    return reuse_->Finish(written, opened, compiled_units, compiled, copy_name, UnitsAfterFpc(),
                          &error_) ||
           Fatal(error_);
  }

  // The .ppu files of the output folder as fpc left them: read once, since
  // nothing the library does after fpc changes them.
  const UnitFiles& UnitsAfterFpc() {
    if (!units_after_) units_after_ = ListUnitFiles(out_names_);
    return *units_after_;
  }

  // The source of a unit fpc compiled, from its "Compiling" line.
  std::string SourceOf(const std::string& ppu) const {
    std::string source;
    for (const std::string& file : compiled_) {
      if (kpplugin::EqualsIgnoreCase(kpplugin::Stem(file), kpplugin::Stem(ppu))) source = file;
    }
    return source;
  }

  // Whether a run of fpc ended well; the reason when not.
  bool Ended(const ChildOutcome& outcome) {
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

  bool Move(const std::string& from, const std::string& name) {
    std::string error;
    if (!kpplugin::MoveFileReplacing(from, out_names_, name, &error)) return Fatal(error);
    messages_.Send(kInformation, "Output: " + kpplugin::JoinPath(out_dir_, name));
    return true;
  }

  // The .ppu files fpc wrote: those of the units it named in its "Compiling"
  // lines, in that order, then any other .ppu that is new or changed.
  bool WrittenUnits(std::vector<std::string>* ppus, std::vector<std::string>* sources) {
    auto add = [&](const std::string& ppu, const std::string& source) {
      for (const std::string& known : *ppus) {
        if (known == ppu) return;
      }
      ppus->push_back(ppu);
      sources->push_back(source);
    };
    for (const std::string& file : compiled_) {
      bool main = kpplugin::EqualsIgnoreCase(kpplugin::Stem(file), kpplugin::Stem(source_));
      if (main && header_.kind != ModuleKind::kUnit) continue;  // a program makes no .ppu
      std::string ppu_name = kpplugin::Stem(file) + ".ppu";
      std::optional<std::string> ppu = out_names_.Resolve(ppu_name);
      if (!ppu) return Fatal("fpc wrote no " + ppu_name);
      add(*ppu, file);
    }
    for (const std::string& ppu : WrittenUnitFiles(units_before_, UnitsAfterFpc())) {
      std::string source;
      for (const std::string& file : compiled_) {
        if (kpplugin::EqualsIgnoreCase(kpplugin::Stem(file), kpplugin::Stem(ppu))) source = file;
      }
      add(ppu, source);
    }
    return true;
  }

  // Programs and libraries are moved out of the work directory under their
  // own names; each unit fpc wrote gets a copy of its .ppu under its own name
  // and the unit extension, while the .ppu and .o stay for later compiles.
  bool PlaceOutputs() {
    if (header_.kind != ModuleKind::kUnit) {
      std::string built = kpplugin::JoinPath(work_dir_, header_.name);
      if (!kpplugin::IsRegularFile(built)) return Fatal("fpc wrote no " + header_.name);
      if (!Move(built, header_.name + OutputExtension(header_.kind))) return false;
    }
    std::vector<std::string> ppus;
    std::vector<std::string> sources;
    if (!WrittenUnits(&ppus, &sources)) return false;
    // The headings are read and the copies made on a few threads; the copies
    // are placed and told in order here.
    auto order = [&](std::size_t i) {
      std::optional<PascalHeader> heading;
      if (!sources[i].empty()) heading = ReadPascalHeaderOfFile(sources[i], include_dirs_);
      return kpplugin::CopyOrder{kpplugin::JoinPath(out_dir_, ppus[i]),
                                 UnitOutputName(ppus[i], heading) + options_.unit_ext};
    };
    auto placed = [&](std::size_t i, const kpplugin::CopyOrder& copy) {
      messages_.Send(kInformation, "Output: " + kpplugin::JoinPath(out_dir_, copy.name));
      placed_units_.push_back({ppus[i], sources[i], copy.name});
    };
    std::string error;
    return kpplugin::PlaceCopies(out_names_, ppus.size(), order, placed, &error) || Fatal(error);
  }

  const PascalRequest& request_;
  Messenger& messages_;
  KpOptions options_;
  std::string source_;
  std::string out_dir_;
  std::string work_dir_;
  std::string fpc_;
  std::string compiler_;  // the compiler binary fpc runs
  std::string error_;
  std::string base_unit_dir_;
  std::vector<std::string> include_dirs_;
  std::vector<std::string> group_options_;
  PascalHeader header_;
  std::vector<std::string> compiled_;
  UnitFiles units_before_;
  std::optional<UnitFiles> units_after_;
  // The names of the output folder, read before the folder is put in order
  // and again after fpc ran, and kept in step with what is placed there.
  kpplugin::FolderNames out_names_;
  long long lines_ = 0;                // of fpc's output
  std::optional<OpenedFiles> opened_;  // watches fpc's unit folders while it runs
  std::optional<std::set<std::string>> opened_units_;
  std::optional<OutputReuse> reuse_;
  std::vector<WrittenUnit> placed_units_;
  ShortPaths short_paths_;  // its links folder goes with the compile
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
