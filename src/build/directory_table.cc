/*
 * Works out the paths of the source tree as plain strings, without touching the disk.
 * DeriveDirectories needs SourcePath, ending in "/", and TargetOS set beforehand, and BuildFolders
 * returns copies of entries that it has filled. ProgramDirectory works without the table.
 */
#include "build/directory_table.h"

namespace build {

void DeriveDirectories(DirectoryTable& d) {
  const std::string& S = d.SourcePath;
  // With the root "/src/" and the target "OS2", OSDir becomes "/src/OS/OS2/".
  const std::string T = d.TargetOS + "/";
  // Entries build on ones assigned above them, so a line moved ahead of its base would pick up an
  // empty or stale path.
  d.OSDir = S + "OS/" + T;
  d.OSLibDir = d.OSDir + "Lib/";
  d.BinDir = S + "Bin/";
  d.BinTargetDir = d.BinDir + T;
  d.LibraryDir = S + "Library/";
  d.LibSourceDir = d.LibraryDir + "Source/";
  d.RTLSourceDir = d.LibSourceDir + "RTL/";
  d.RTLTargetSourceDir = d.RTLSourceDir + T;
  d.CompntSourceDir = d.LibSourceDir + "Compnt/";
  d.DBSourceDir = d.LibSourceDir + "DB/";
  d.MySQLSourceDir = d.DBSourceDir + "MySQL/";
  d.DialogSourceDir = d.LibSourceDir + "Dialog/";
  d.InternetSourceDir = d.LibSourceDir + "Internet/";
  d.LibRCSourceDir = d.LibSourceDir + "RC/";
  d.KPCCSourceDir = d.LibSourceDir + "KPCC/";
  d.TP70SourceDir = d.LibSourceDir + "TP70/";
  d.MultiMediaSourceDir = d.LibSourceDir + "MultiMedia/";
  d.LibOutputDir = d.LibraryDir + "Output/";
  d.LibOutputTargetDir = d.LibOutputDir + T;
  d.CompilerDir = S + "Compiler/";
  d.CompilerOutputDir = d.CompilerDir + "Output/";
  d.CompilerOutputTargetDir = d.CompilerOutputDir + T;
  d.CompilerSourceDir = d.CompilerDir + "Source/";
  d.CompilerShareDir = d.CompilerSourceDir + "SHARE/";
  d.CompilerPasDir = d.CompilerSourceDir + "PAS/";
  d.CompilerRCDir = d.CompilerSourceDir + "RC/";
  d.CompilerHLPDir = d.CompilerSourceDir + "HLP/";
  d.IDEDir = S + "IDE/";
  d.IDESourceDir = d.IDEDir + "Source/";
  d.IDELibSourceDir = d.IDESourceDir + "QXOrvD/";
  d.IDEOutputDir = d.IDEDir + "Output/";
  d.IDEOutputTargetDir = d.IDEOutputDir + T;
}

std::vector<BuildFolder> BuildFolders(const DirectoryTable& d) {
  // Cleaning is marked only on folders below a target's name, so the outputs of other targets
  // survive.
  return {{d.CompilerOutputDir, FolderClean::kNever},
          {d.CompilerOutputTargetDir, FolderClean::kWholeBuild},
          {d.IDEOutputDir, FolderClean::kNever},
          {d.IDEOutputTargetDir, FolderClean::kWholeBuild},
          {d.LibOutputDir, FolderClean::kNever},
          {d.LibOutputTargetDir, FolderClean::kWholeBuild},
          {d.BinTargetDir, FolderClean::kNever},
          {d.OSDir, FolderClean::kNever},
          {d.OSLibDir, FolderClean::kEveryBuild}};
}

std::string ProgramDirectory(const std::string& program_file) {
  const std::size_t slash = program_file.rfind('/');
  // Keeping the slash lets a file name be appended directly: "/usr/lib/marbuild" gives
  // "/usr/lib/".
  return slash == std::string::npos ? std::string() : program_file.substr(0, slash + 1);
}

}  // namespace build
