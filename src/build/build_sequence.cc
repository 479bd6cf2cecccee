#include "build/build_sequence.h"

#include <array>
#include <functional>

#include "build/build_state.h"
#include "build/console_page.h"
#include "build/file_operations.h"
#include "build/parameters.h"
#include "compiler/compile_file.h"
#include "compiler/compile_resources.h"
#include "platform/file_system.h"

namespace build {

namespace {

using compiler::CompileFile;
using compiler::CompileResources;

constexpr std::array<const char*, 8> CompilerFiles = {"QXHLPC10.exe", "QXRCC10.exe",  "QXKPC10.exe",
                                                      "KPDLL25.DLL",  "QXHLPD10.dll", "QXRCD10.dll",
                                                      "QXKPD10.dll",  "QXKPDB10.DLL"};
constexpr std::array<const char*, 2> IDEFiles = {"QXOrvD.DLL", "QXOrvel.EXE"};

constexpr const char* kRuntimeLibrary = "KPDLL25.DLL";
constexpr const char* kOptionalRuntimeLibrary = "KPDLL30.DLL";

}  // namespace

bool CheckDirectories() {
  BuildLog->WriteLine("Checke Verzeichnisse");
  MakeDir(Dirs.CompilerOutputDir, false);
  MakeDir(Dirs.CompilerOutputTargetDir, true);
  MakeDir(Dirs.IDEOutputDir, false);
  MakeDir(Dirs.IDEOutputTargetDir, true);
  MakeDir(Dirs.LibOutputDir, false);
  MakeDir(Dirs.LibOutputTargetDir, true);
  MakeDir(Dirs.BinTargetDir, false);
  MakeDir(Dirs.OSDir, false);
  MakeDir(Dirs.OSLibDir, true);
  return true;
}

// Puts one runtime library beside the finished programs and the compilers.
bool CopyRuntimeLibrary(const std::string& name) {
  return CopyFile(Dirs.ProgramPath + name, Dirs.BinTargetDir + name) &&
         CopyFile(Dirs.ProgramPath + name, Dirs.CompilerOutputTargetDir + name);
}

bool CopyKPDLLFiles() {
  BuildLog->WriteLine("Copy KPDLL-Files");
  if (!CopyRuntimeLibrary(kRuntimeLibrary)) return false;
  if (Env.fs->Search(Dirs.ProgramPath + kOptionalRuntimeLibrary, platform::kAnyEntry).empty()) {
    return true;
  }
  return CopyRuntimeLibrary(kOptionalRuntimeLibrary);
}

bool MakeLibraryResources() {
  if (!CompileResources(Dirs.LibRCSourceDir, Dirs.LibOutputTargetDir)) return false;
  return Env.fs->Rename(Dirs.LibOutputTargetDir + "Curs_" + Dirs.TargetOS + Dirs.ResourceExt,
                        Dirs.LibOutputTargetDir + "CURSORS" + Dirs.ResourceExt);
}

bool MakeLibraries() {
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
    if (!CompileFile(Dirs.LibSourceDir + name, Dirs.LibOutputTargetDir, Dirs.LibOutputTargetDir,
                     inc_src_dirs, 2)) {
      return false;
    }
  }
  return true;
}

bool CompileCompilerFiles() {
  BuildLog->WriteLine("Compile CompilerPas-Files");
  const std::string& share = Dirs.CompilerShareDir;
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
    if (!CompileFile(dir + source, Dirs.CompilerOutputTargetDir, Dirs.LibOutputTargetDir,
                     inc_src_dirs, 2)) {
      return false;
    }
  }
  return true;
}

bool MakeIDEResources() {
  return CompileResources(Dirs.IDELibSourceDir, Dirs.IDEOutputTargetDir) &&
         CompileResources(Dirs.IDESourceDir, Dirs.IDEOutputTargetDir);
}

bool MakeIDE() {
  const std::string lib_dirs = Dirs.LibOutputTargetDir + ";" + Dirs.CompilerOutputTargetDir;
  return CompileFile(Dirs.IDELibSourceDir + "QXOrvD", Dirs.IDEOutputTargetDir, lib_dirs,
                     Dirs.IDESourceDir + ";" + Dirs.IDELibSourceDir, 2) &&
         CompileFile(Dirs.IDESourceDir + "QXOrvel", Dirs.IDEOutputTargetDir, lib_dirs,
                     Dirs.IDESourceDir, 1);
}

bool CopyUnitLibs() {
  BuildLog->WriteLine("Copy KPU-Libs in to Output-Dir");
  for (const platform::DirEntry& unit :
       Env.fs->Search(Dirs.LibOutputTargetDir + "*" + Dirs.UnitExt, platform::kAnyEntry)) {
    if (!CopyFile(Dirs.LibOutputTargetDir + unit.name, Dirs.OSLibDir + unit.name)) return false;
  }
  return true;
}

bool CopyToBin() {
  BuildLog->WriteLine("Copy QXOrvel in to BIN-Dir");
  for (const char* name : CompilerFiles) {
    if (!CopyFile(Dirs.CompilerOutputTargetDir + name, Dirs.BinTargetDir + name)) return false;
  }
  for (const char* name : IDEFiles) {
    if (!CopyFile(Dirs.IDEOutputTargetDir + name, Dirs.BinTargetDir + name)) return false;
  }
  return true;
}

bool BuildAll(const std::vector<std::string>& args) {
  const std::array<std::function<bool()>, 8> phase1 = {
      [&] { return ParseParameters(args); },
      CheckDirectories,
      CopyKPDLLFiles,
      MakeLibraryResources,
      MakeLibraries,
      CompileCompilerFiles,
      MakeIDEResources,
      MakeIDE,
  };
  for (const auto& action : phase1) {
    if (!action() || BuildFailed) return false;
  }
  WriteRow(*Env.console, kResultRow, "All Compile");
  return CopyUnitLibs() && CopyToBin();
}

}  // namespace build
