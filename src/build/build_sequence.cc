/*
 * Rebuilds the system in a fixed order: runtime libraries, library resources and units, compilers,
 * IDE, and last the copies into the OS and Bin folders. BuildAll drives the steps, which share one
 * BuildRun: ParseParameters comes first because the steps take their paths from its directory
 * table, and later steps read what earlier ones left in the output folders. A step returns false
 * when it cannot go on, while a compile error raises BuildFailed and may still let its step
 * finish, so BuildAll looks at both.
 */
#include "build/build_sequence.h"

#include <array>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "build/build_reasons.h"
#include "build/console_page.h"
#include "build/file_operations.h"
#include "build/folder_links.h"
#include "build/parameters.h"
#include "compiler/compile_file.h"
#include "compiler/compile_resources.h"
#include "platform/file_system.h"

namespace build {

namespace {

using compiler::CompileFile;
using compiler::CompileResources;

// Copied from the compiler output folder. KPDLL25.DLL is there because CopyKPDLLFiles put it
// there, not because it was compiled; the optional KPDLL30.DLL is not listed, since that step
// already brings it to Bin.
constexpr std::array<const char*, 8> CompilerFiles = {"QXHLPC10.exe", "QXRCC10.exe",  "QXKPC10.exe",
                                                      "KPDLL25.DLL",  "QXHLPD10.dll", "QXRCD10.dll",
                                                      "QXKPD10.dll",  "QXKPDB10.DLL"};
constexpr std::array<const char*, 2> IDEFiles = {"QXOrvD.DLL", "QXOrvel.EXE"};

constexpr const char* kRuntimeLibrary = "KPDLL25.DLL";
constexpr const char* kOptionalRuntimeLibrary = "KPDLL30.DLL";

}  // namespace

bool RefuseLinkedFolders(BuildRun& run) {
  const std::vector<std::string> links = LinkedBuildFolders(run.fs, run.Dirs);
  if (links.empty()) return true;
  // Each link gets a log record and a reason line, but the console has a single result row, which
  // names the first one.
  for (const std::string& link : links) {
    LogAction(run, "Symbolic link", link);
    run.Reasons.push_back(LinkedFolderLine(link));
  }
  WriteRow(run.console, kResultRow, "Error: The folder \"" + links.front() + "\" is a link.");
  return false;
}

bool CheckDirectories(BuildRun& run) {
  const DirectoryTable& Dirs = run.Dirs;
  run.WriteLog("Checke Verzeichnisse");
  for (const BuildFolder& folder : BuildFolders(Dirs)) {
    // For a kWholeBuild folder the run decides: cleaned normally, kept with Incremental set. A
    // kEveryBuild folder is cleaned either way.
    const bool clean = folder.clean == FolderClean::kEveryBuild ||
                       (folder.clean == FolderClean::kWholeBuild && !run.Incremental);
    // The result is not looked at. A folder that could not be made shows up later, when the first
    // copy into it fails, and a build that never needs it can still succeed.
    MakeDir(run, folder.path, clean);
  }
  return true;
}

// Puts one runtime library beside the finished programs and the compilers.
bool CopyRuntimeLibrary(BuildRun& run, const std::string& name) {
  const DirectoryTable& Dirs = run.Dirs;
  return CopyFile(run, Dirs.ProgramPath + name, Dirs.BinTargetDir + name) &&
         CopyFile(run, Dirs.ProgramPath + name, Dirs.CompilerOutputTargetDir + name);
}

bool CopyKPDLLFiles(BuildRun& run) {
  const DirectoryTable& Dirs = run.Dirs;
  run.WriteLog("Copy KPDLL-Files");
  if (!CopyRuntimeLibrary(run, kRuntimeLibrary)) return false;
  // An absent optional library is no error and leaves no trace, whereas the required one above
  // fails the step at its copy.
  if (run.fs.Search(Dirs.ProgramPath + kOptionalRuntimeLibrary, platform::kAnyEntry).empty()) {
    return true;
  }
  return CopyRuntimeLibrary(run, kOptionalRuntimeLibrary);
}

bool MakeLibraryResources(BuildRun& run) {
  const DirectoryTable& Dirs = run.Dirs;
  if (!CompileResources(run, Dirs.LibRCSourceDir, Dirs.LibOutputTargetDir)) return false;
  // For the target OS2, Curs_OS2.KRF becomes CURSORS.KRF, a name without the target in it.
  const std::string from = Dirs.LibOutputTargetDir + "Curs_" + Dirs.TargetOS + Dirs.ResourceExt;
  const std::string to = Dirs.LibOutputTargetDir + "CURSORS" + Dirs.ResourceExt;
  if (run.fs.Rename(from, to)) return true;
  // Taken before the Search below, because that is another call on the same file system and the
  // reason must be the one of the rename.
  const std::string reason = run.fs.LastError();
  // Without its script the compiled cursor file cannot be there: say what is
  // missing rather than what could not be renamed.
  const std::string script = "Curs_" + Dirs.TargetOS + ".RC";
  if (run.fs.Search(Dirs.LibRCSourceDir + script, platform::kAnyEntry).empty()) {
    run.Reasons.push_back(MissingScriptLine(script, Dirs.LibRCSourceDir));
  } else {
    run.Reasons.push_back(ActionFailureLine("Rename " + from + " --> " + to, reason));
  }
  return false;
}

bool MakeLibraries(BuildRun& run) {
  const DirectoryTable& Dirs = run.Dirs;
  // Each group is a source name and its include folders, joined with semicolons. The order is the
  // compile order, and the units land in the folder that is also searched for libraries, so a
  // group can use those made before it.
  const std::array<std::pair<const char*, std::string>, 9> groups = {{
      {"MakeRTL", Dirs.RTLSourceDir + ";" + Dirs.RTLTargetSourceDir + ";" + Dirs.LibRCSourceDir},
      {"MakeTP70", Dirs.TP70SourceDir},
      {"MakeKPCC", Dirs.KPCCSourceDir},
      {"MakeDB", Dirs.DBSourceDir + ";" + Dirs.MySQLSourceDir},
      {"MakeCompnt", Dirs.CompntSourceDir},
      {"MakeDialog", Dirs.DialogSourceDir},
      {"MakeInternet", Dirs.InternetSourceDir},
      {"MakeMultiMedia", Dirs.MultiMediaSourceDir},
      {"MakeRest", Dirs.TP70SourceDir},
  }};
  for (const auto& [name, inc_src_dirs] : groups) {
    // A plain compile error does not end the loop: it raises BuildFailed, the remaining groups are
    // still compiled and report their own errors, and BuildAll stops afterwards.
    if (!CompileFile(run, Dirs.LibSourceDir + name, Dirs.LibOutputTargetDir,
                     Dirs.LibOutputTargetDir, inc_src_dirs, 2)) {
      return false;
    }
  }
  return true;
}

bool CompileCompilerFiles(BuildRun& run) {
  const DirectoryTable& Dirs = run.Dirs;
  run.WriteLog("Compile CompilerPas-Files");
  const std::string& share = Dirs.CompilerShareDir;
  // Source folder, source below it, include folders. With the tree at /src the first row compiles
  // /src/Compiler/Source/PAS/QXKPD10/QXKPD10.
  const std::array<std::array<std::string, 3>, 7> compiles = {{
      {Dirs.CompilerPasDir, "QXKPD10/QXKPD10", share},
      {Dirs.CompilerHLPDir, "QXHLPD10/QXHLPD10", share},
      {Dirs.CompilerRCDir, "QXRCD10/QXRCD10", share},
      {Dirs.CompilerPasDir, "QXKPC10/QXKPC10", share + ";" + Dirs.IDESourceDir},
      {Dirs.CompilerHLPDir, "QXHLPC10/QXHLPC10", share},
      {Dirs.CompilerRCDir, "QXRCC10/QXRCC10", share},
      {Dirs.CompilerSourceDir, "QXKPDB10/QXKPDB10", share},
  }};
  for (const auto& [dir, source, inc_src_dirs] : compiles) {
    if (!CompileFile(run, dir + source, Dirs.CompilerOutputTargetDir, Dirs.LibOutputTargetDir,
                     inc_src_dirs, 2)) {
      return false;
    }
  }
  return true;
}

bool MakeIDEResources(BuildRun& run) {
  const DirectoryTable& Dirs = run.Dirs;
  return CompileResources(run, Dirs.IDELibSourceDir, Dirs.IDEOutputTargetDir) &&
         CompileResources(run, Dirs.IDESourceDir, Dirs.IDEOutputTargetDir);
}

bool MakeIDE(BuildRun& run) {
  const DirectoryTable& Dirs = run.Dirs;
  // The IDE is compiled against both the library units and the compiler output, so it has to come
  // after those steps.
  const std::string lib_dirs = Dirs.LibOutputTargetDir + ";" + Dirs.CompilerOutputTargetDir;
  return CompileFile(run, Dirs.IDELibSourceDir + "QXOrvD", Dirs.IDEOutputTargetDir, lib_dirs,
                     Dirs.IDESourceDir + ";" + Dirs.IDELibSourceDir, 2) &&
         CompileFile(run, Dirs.IDESourceDir + "QXOrvel", Dirs.IDEOutputTargetDir, lib_dirs,
                     Dirs.IDESourceDir, 1);
}

namespace {

using Copies = std::vector<std::pair<std::string, std::string>>;

// Makes the copies (source, target) in order.
bool CopyInOrder(BuildRun& run, const Copies& copies) {
  // Stops at the first failure and leaves the copies already made in place; an empty list
  // succeeds.
  for (const auto& [source, target] : copies) {
    if (!CopyFile(run, source, target)) return false;
  }
  return true;
}

Copies BinCopies(const DirectoryTable& Dirs) {
  Copies copies;
  for (const char* name : CompilerFiles) {
    copies.emplace_back(Dirs.CompilerOutputTargetDir + name, Dirs.BinTargetDir + name);
  }
  for (const char* name : IDEFiles) {
    copies.emplace_back(Dirs.IDEOutputTargetDir + name, Dirs.BinTargetDir + name);
  }
  return copies;
}

}  // namespace

bool CopyUnitLibs(BuildRun& run) {
  const DirectoryTable& Dirs = run.Dirs;
  run.WriteLog("Copy KPU-Libs in to Output-Dir");
  Copies copies;
  // The whole list is collected before the first copy. When no unit matches it stays empty and the
  // step succeeds.
  for (const platform::DirEntry& unit :
       run.fs.Search(Dirs.LibOutputTargetDir + "*" + Dirs.UnitExt, platform::kAnyEntry)) {
    copies.emplace_back(Dirs.LibOutputTargetDir + unit.name, Dirs.OSLibDir + unit.name);
  }
  return CopyInOrder(run, copies);
}

bool CopyToBin(BuildRun& run) {
  run.WriteLog("Copy QXOrvel in to BIN-Dir");
  return CopyInOrder(run, BinCopies(run.Dirs));
}

bool BuildAll(BuildRun& run, const std::vector<std::string>& args) {
  // Parsing can return true and the run still be marked as failed or interrupted, so all three are
  // asked before a step touches the tree.
  if (!ParseParameters(run, args) || run.BuildFailed || run.Interrupted()) return false;
  for (bool (*step)(BuildRun&) :
       {RefuseLinkedFolders, CheckDirectories, CopyKPDLLFiles, MakeLibraryResources, MakeLibraries,
        CompileCompilerFiles, MakeIDEResources, MakeIDE}) {
    // The flags are read after the step returns, so errors met inside a step are gathered before
    // the build ends there.
    if (!step(run) || run.BuildFailed || run.Interrupted()) return false;
  }
  WriteRow(run.console, kResultRow, "All Compile");
  // The row above is already written, so a failed copy leaves "All Compile" on the page while the
  // result is false. BuildFailed is not raised here.
  return CopyUnitLibs(run) && CopyToBin(run);
}

}  // namespace build
