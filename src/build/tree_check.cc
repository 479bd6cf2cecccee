/*
 * Looks over a source tree and what its build needs, and gathers a line of text for each thing
 * that would stop the build. CheckTree takes these lines from TreeProblems, which runs one
 * TreeCheck, and turns them into output and an exit code. The checks append to one shared list and
 * carry on after a problem where they can, so a single run shows several. The tree itself is
 * checked first, because that step learns the target that decides whether Win32ToolchainProblems
 * is asked. PascalHeadingKind tells from a source's text whether it makes a library or a program.
 */
#include "build/tree_check.h"

#include <array>
#include <cctype>
#include <utility>

#include "build/build_reasons.h"
#include "build/directory_table.h"
#include "build/folder_links.h"
#include "build/log.h"
#include "build/log_place.h"
#include "build/parameters.h"
#include "platform/ascii_case.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/win32_toolchain_layout.h"

namespace build {

namespace {

using Problems = std::vector<std::string>;

struct Source {
  std::string base;  // the path without its extension
  const char* kind;  // "library" or "program"; nullptr: any
  std::string what;  // what it is for
};

// Serves one run: the problems pile up in it and are never cleared. It keeps references to the
// options and services, so both must outlive it.
class TreeCheck {
 public:
  TreeCheck(const MarbuildOptions& options, const MarbuildServices& services)
      : options_(options), services_(services), fs_(*services.fs) {}

  // The order matters: CheckTreeItself sets target_, which the Win32 test below reads. The other
  // checks do not depend on the tree, so they run even when its root is missing.
  Problems Run() {
    const std::string program_dir = ProgramDirectory(services_.program_file);
    CheckTreeItself();
    CheckProgramFolder(program_dir);
    CheckFpc();
    if (target_ == "WIN32") {
      for (std::string& line : Win32ToolchainProblems(services_)) {
        problems_.push_back(std::move(line));
      }
    }
    CheckLog();
    return problems_;
  }

 private:
  void Say(const std::string& path, const std::string& what) {
    problems_.push_back(ActionFailureLine(path, what));
  }

  // A folder's entry itself, also where something else has the name: "a/"
  // of a plain file "a" is not found at all.
  bool Stat(const std::string& path, platform::DirEntry* entry) {
    // Closing slashes are cut, so "/src/Bin/" is looked up as "/src/Bin"; the size test keeps the
    // root folder "/" from becoming empty.
    std::string name = path;
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    return fs_.Stat(name, entry);
  }

  bool IsFolder(const std::string& path) {
    platform::DirEntry entry;
    return Stat(path, &entry) && entry.is_directory();
  }

  // Tells a missing folder from another entry that has its name, since the two need different
  // remedies.
  void NeedFolder(const std::string& path, const std::string& what) {
    platform::DirEntry entry;
    if (!Stat(path, &entry)) {
      Say(path, "missing folder: " + what);
    } else if (!entry.is_directory()) {
      Say(path, "no folder: " + what);
    }
  }

  void NeedFile(const std::string& path, const std::string& what) {
    platform::DirEntry entry;
    if (!Stat(path, &entry)) {
      Say(path, "missing: " + what);
    } else if (entry.is_directory() || entry.special) {
      Say(path, "no regular file: " + what);
    }
  }

  // A folder the build makes: in the way when something else has its name.
  // A link in its place has a line of its own.
  void MadeFolder(const std::string& path, const std::string& what) {
    // Absence is no problem here, unlike in NeedFolder, because the build creates the folder.
    // Links are passed over since CheckTreeItself reports them through LinkedBuildFolders; a line
    // here would name them twice.
    platform::DirEntry entry;
    if (Stat(path, &entry) && !entry.symlink && !entry.is_directory())
      Say(path, "no folder: the build makes " + what);
  }

  // The source as the Pascal library looks for it: BASE.pas, then BASE.pp.
  void NeedSource(const Source& source) {
    std::string found;
    // The first hit wins, so BASE.pp is looked at only when BASE.pas is absent or is a folder.
    for (const char* extension : {".pas", ".pp"}) {
      platform::DirEntry entry;
      const std::string path = source.base + extension;
      if (Stat(path, &entry) && !entry.is_directory()) {
        found = path;
        break;
      }
    }
    if (found.empty()) {
      // Neither name was found; the line names just the .pas one, the first that is looked for.
      Say(source.base + ".pas", "missing: " + source.what);
      return;
    }
    // Without a required kind it is enough that the file exists, and it is not read.
    if (source.kind == nullptr) return;
    std::string text;
    if (!fs_.ReadFile(found, /*for_writing=*/false, &text)) {
      Say(found, "cannot be read: " + fs_.LastError());
      return;
    }
    const std::string kind = PascalHeadingKind(text);
    // Compares the text, not the pointer, as kind is a std::string. A unit where a library is due
    // gives "is a unit, must be a library: built as QXKPD10.DLL".
    if (kind != source.kind) {
      Say(found, "is a " + kind + ", must be a " + source.kind + ": " + source.what);
    }
  }

  // Stops early when going on would only add noise: without a valid target the file names cannot
  // be formed, and without a root every file below it would be reported as missing.
  void CheckTreeItself() {
    DirectoryTable dirs;
    ParamError error;
    if (CheckParameters(fs_, options_.arguments, &dirs, &error)) {
      target_ = dirs.TargetOS;
    } else if (error.code == 2) {
      // Here the message stands in the place of the path, and there is nothing to add after it.
      // target_ stays empty, so the toolchain is not checked either.
      problems_.push_back(ActionFailureLine(ParamErrorMessage(error.code, error.text), ""));
      return;
    } else if (dirs.SourcePath.empty()) {
      Say("\"\"", "no source root given");
      return;
    } else {
      // The path was refused but is known, so the target is kept for the toolchain check and the
      // tests below find out what is wrong with the path.
      target_ = dirs.TargetOS;
    }
    if (!IsFolder(dirs.SourcePath)) {
      Say(dirs.SourcePath, "no such folder: the source root");
      return;
    }
    const std::string& T = dirs.TargetOS;
    NeedFile(dirs.RTLSourceDir + "System.pas", "marks the source root");
    for (const char* group : {"MakeRTL", "MakeTP70", "MakeKPCC", "MakeDB", "MakeCompnt",
                              "MakeDialog", "MakeInternet", "MakeMultiMedia", "MakeRest"}) {
      // The null kind accepts any heading, so for these nine make files only their presence
      // counts.
      NeedSource({dirs.LibSourceDir + group, nullptr,
                  std::string("the make file of the library group ") + group});
    }
    NeedFile(dirs.LibRCSourceDir + "Curs_" + T + ".RC",
             "the cursor resources, compiled and renamed to CURSORS" + dirs.ResourceExt);
    NeedFolder(dirs.CompilerShareDir, "the sources shared by the compilers");
    // Each entry ties a source to the heading it must have: a DLL needs "library" and an EXE needs
    // "program".
    const std::array<Source, 9> sources = {{
        {dirs.CompilerPasDir + "QXKPD10/QXKPD10", "library", "built as QXKPD10.DLL"},
        {dirs.CompilerHLPDir + "QXHLPD10/QXHLPD10", "library", "built as QXHLPD10.DLL"},
        {dirs.CompilerRCDir + "QXRCD10/QXRCD10", "library", "built as QXRCD10.DLL"},
        {dirs.CompilerPasDir + "QXKPC10/QXKPC10", "program", "built as QXKPC10.EXE"},
        {dirs.CompilerHLPDir + "QXHLPC10/QXHLPC10", "program", "built as QXHLPC10.EXE"},
        {dirs.CompilerRCDir + "QXRCC10/QXRCC10", "program", "built as QXRCC10.EXE"},
        {dirs.CompilerSourceDir + "QXKPDB10/QXKPDB10", "library", "built as QXKPDB10.DLL"},
        {dirs.IDELibSourceDir + "QXOrvD", "library", "the IDE library, built as QXOrvD.DLL"},
        {dirs.IDESourceDir + "QXOrvel", "program", "the IDE, built as QXOrvel.EXE"},
    }};
    for (const Source& source : sources) NeedSource(source);
    // Bin/ and OS/ must already be there, while the folders after them may be absent. For OS2 that
    // means Bin/ is required but Bin/OS2/ is not.
    NeedFolder(dirs.BinDir, "receives the finished programs in Bin/" + T + "/");
    NeedFolder(dirs.SourcePath + "OS/", "receives the compiled units in OS/" + T + "/Lib/");
    MadeFolder(dirs.LibOutputDir, "Library/Output/");
    MadeFolder(dirs.LibOutputTargetDir, "Library/Output/" + T + "/");
    MadeFolder(dirs.CompilerOutputDir, "Compiler/Output/");
    MadeFolder(dirs.CompilerOutputTargetDir, "Compiler/Output/" + T + "/");
    MadeFolder(dirs.IDEOutputDir, "IDE/Output/");
    MadeFolder(dirs.IDEOutputTargetDir, "IDE/Output/" + T + "/");
    MadeFolder(dirs.BinTargetDir, "Bin/" + T + "/");
    MadeFolder(dirs.OSDir, "OS/" + T + "/");
    MadeFolder(dirs.OSLibDir, "OS/" + T + "/Lib/");
    for (const std::string& link : LinkedBuildFolders(fs_, dirs)) {
      problems_.push_back(LinkedFolderLine(link));
    }
  }

  // A compiler library must be there and be a loadable library of this
  // system (an ELF file); it is not loaded, so none of its code runs.
  void NeedLibrary(const std::string& path, const std::string& what) {
    platform::DirEntry entry;
    if (!Stat(path, &entry)) {
      Say(path, "missing: " + what);
      return;
    }
    // The entry is judged before the read, so a folder or special file is never opened. A file
    // shorter than four bytes simply compares unequal. The literal is in two parts because the E
    // of ELF would otherwise be read as another digit of the hex escape.
    std::string text;
    if (entry.is_directory() || entry.special ||
        !fs_.ReadFile(path, /*for_writing=*/false, &text)) {
      Say(path, "no regular file: " + what);
    } else if (text.compare(0, 4,
                            "\x7f"
                            "ELF") != 0) {
      Say(path, "not a loadable library: " + what);
    }
  }

  // The names are appended directly, so dir has to end in "/".
  void CheckProgramFolder(const std::string& dir) {
    NeedLibrary(dir + "QXKPD10.DLL", "the Pascal compiler library, loaded from marbuild's folder");
    NeedLibrary(dir + "QXRCD10.DLL",
                "the resource compiler library, loaded from marbuild's folder");
    NeedFile(dir + "KPDLL25.DLL", "the runtime library copied into Bin/ and Compiler/Output/");
  }

  void CheckFpc() {
    // A setting replaces the name "fpc" altogether; there is no falling back to "fpc" when the set
    // program is not found.
    const bool set = !services_.fpc_setting.empty();
    const std::string name = set ? services_.fpc_setting : std::string("fpc");
    if (!platform::FindExecutable(name, services_.search_path).empty()) return;
    // A name with a slash is a path, so the message leaves out PATH, which would mislead.
    if (name.find('/') != std::string::npos) {
      Say(name, "no such program (QXKPD_FPC): the Free Pascal compiler");
    } else {
      Say(name, std::string("not found in PATH (") + services_.search_path + ")" +
                    (set ? " (QXKPD_FPC)" : "") + ": the Free Pascal compiler");
    }
  }

  void CheckLog() {
    // Asks for the same place as a build would use but makes no folders, as a check must leave the
    // disk as it was.
    const LogPlace place = ChooseLogPlace(fs_, options_, services_, /*make_folders=*/false);
    const std::string file = LogFileName(place.name, fs_, place.naming);
    if (file.empty()) {
      Say(place.name, "no full path can be formed for the build log");
      return;
    }
    platform::DirEntry entry;
    // For an existing log only its type and its read-only attribute count. Whether its folder
    // takes new files matters only when the log has yet to be made, hence the return.
    if (Stat(file, &entry)) {
      if (entry.is_directory() || entry.special) {
        Say(file, "no regular file: the build log cannot be written");
      } else if ((entry.attributes & platform::kReadOnly) != 0) {
        Say(file, "read-only: the build log cannot be written");
      }
      return;
    }
    // A folder of the state folder that is missing is made by the build.
    std::string dir = platform::DirName(file);
    // Climbs to the nearest folder that exists, but only when place.moved_from is set. With /a
    // present and the log due in /a/b/c, dir goes from /a/b/c to /a/b to /a, and /a is then tested
    // for new files. Otherwise the first missing folder is already a problem.
    while (!dir.empty() && dir != "/" && !IsFolder(dir) && place.moved_from) {
      dir = platform::DirName(dir);
    }
    if (!IsFolder(dir)) {
      // Names the folder the log was meant for, not the one where the climb ended.
      Say(platform::DirName(file) + "/", "no such folder: the build log cannot be written");
    } else if (services_.can_create_in && !services_.can_create_in(dir)) {
      // can_create_in may be unset, and then this test is skipped. The hint about --log is given
      // only when the place was not moved.
      Say(dir + "/", "no file can be made here: the build log cannot be written" +
                         std::string(place.moved_from ? "" : " (give it a place with --log FILE)"));
    }
  }

  const MarbuildOptions& options_;
  const MarbuildServices& services_;
  platform::FileSystem& fs_;
  // Empty until CheckTreeItself has learnt the target, and still empty after an unknown target or
  // a missing root; then the Win32 toolchain is not checked.
  std::string target_;
  Problems problems_;
};

}  // namespace

// Skips blanks and comments, then takes the first whole word. Only that word is looked at, so a
// source that starts with "uses" counts as a program.
std::string PascalHeadingKind(std::string_view text) {
  std::size_t i = 0;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") i = 3;  // a UTF-8 byte order mark
  while (i < text.size()) {
    const char c = text[i];
    // The cast is needed because isspace is undefined for negative values, which bytes above 127
    // can be in a plain char.
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (c == '{') {
      // Directives such as {$mode objfpc} begin with the same brace and go the same way. An
      // unclosed comment swallows the rest, which leaves an empty word and so "program".
      const std::size_t end = text.find('}', i);
      i = end == std::string_view::npos ? text.size() : end + 1;
    } else if (text.compare(i, 2, "(*") == 0) {
      // The search starts behind the opening pair, so that its star cannot also serve as the
      // closing one, as in "(*)".
      const std::size_t end = text.find("*)", i + 2);
      i = end == std::string_view::npos ? text.size() : end + 2;
    } else if (text.compare(i, 2, "//") == 0) {
      const std::size_t end = text.find('\n', i);
      i = end == std::string_view::npos ? text.size() : end + 1;
    } else {
      break;
    }
  }
  // The word is taken to its end, so "libraryx" is not mistaken for "library".
  std::size_t end = i;
  while (end < text.size() &&
         (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_')) {
    ++end;
  }
  const std::string word = platform::UpperAscii(text.substr(i, end - i));
  if (word == "LIBRARY") return "library";
  if (word == "UNIT") return "unit";
  return "program";
}

// One usable version folder in one of the places is enough and ends the search with an empty list.
// Otherwise a single line names all the places searched.
std::vector<std::string> Win32ToolchainProblems(const MarbuildServices& services) {
  platform::FileSystem& fs = *services.fs;
  const std::string chosen = services.win32_toolchain_setting.empty()
                                 ? std::string()
                                 : fs.FullPath(services.win32_toolchain_setting);
  const std::vector<std::string> places = platform::Win32ToolchainCaches(
      chosen,
      platform::JoinPath(ProgramDirectory(services.program_file), platform::kWin32ToolchainBeside),
      services.built_toolchain_cache);
  platform::DirEntry entry;
  for (const std::string& place : places) {
    for (const platform::DirEntry& version : fs.Search(place + "/*", platform::kDirectory)) {
      // Without this the place itself and its parent would be tried as version folders.
      if (version.name == "." || version.name == "..") continue;
      const std::string dir = place + "/" + version.name + "/";
      // Both files must be there: a compiler without its system unit does not count as a
      // toolchain.
      if (fs.Stat(dir + platform::kWin32Compiler, &entry) && !entry.is_directory() &&
          fs.Stat(dir + platform::kWin32Rtl + "/system.ppu", &entry) && !entry.is_directory()) {
        return {};
      }
    }
  }
  std::string searched;
  for (const std::string& place : places) searched += (searched.empty() ? "" : ", ") + place;
  // The advice follows the setting: a chosen place is to be filled by the script, the default ones
  // by make.
  const std::string how = chosen.empty()
                              ? "run make toolchain in the source folder of these programs"
                              : "run win32_toolchain.sh " + chosen;
  return {ActionFailureLine(
      searched, "no Win32 cross toolchain (ppcross386 and its units) for -Win32: " + how)};
}

std::vector<std::string> TreeProblems(const MarbuildOptions& options,
                                      const MarbuildServices& services) {
  return TreeCheck(options, services).Run();
}

// Problems go to the error stream and the good news to the console, so the two can be told apart
// without the exit code.
int CheckTree(const MarbuildOptions& options, const MarbuildServices& services) {
  const std::vector<std::string> problems = TreeProblems(options, services);
  for (const std::string& line : problems) services.errors->WriteLine(line);
  if (!problems.empty()) return kExitNotGenerated;
  // Needs at least one argument; reading --check without a root already gives the error "missing
  // SOURCE-ROOT".
  services.console->WriteLine("marbuild: " + options.arguments[0] +
                              ": no problem found: the tree would build as far as can be told");
  return kExitGenerated;
}

}  // namespace build
