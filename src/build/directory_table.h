// The named paths of the source tree, all derived from the source root and
// the target. Every directory entry ends with "/", so names are appended
// directly.
#pragma once

#include <string>
#include <vector>

namespace build {

struct DirectoryTable {
  std::string ProgramPath;
  std::string SourcePath;
  std::string TargetOS;
  std::string SkipMarker;
  std::string ResourceExt;
  std::string UnitExt;
  std::string OSDir;
  std::string OSLibDir;
  std::string BinDir;
  std::string BinTargetDir;
  std::string LibraryDir;
  std::string LibSourceDir;
  std::string RTLSourceDir;
  std::string RTLTargetSourceDir;
  std::string CompntSourceDir;
  std::string DBSourceDir;
  std::string MySQLSourceDir;
  std::string DialogSourceDir;
  std::string InternetSourceDir;
  std::string LibRCSourceDir;
  std::string KPCCSourceDir;
  std::string TP70SourceDir;
  std::string MultiMediaSourceDir;
  std::string LibOutputDir;
  std::string LibOutputTargetDir;
  std::string CompilerDir;
  std::string CompilerOutputDir;
  std::string CompilerOutputTargetDir;
  std::string CompilerSourceDir;
  std::string CompilerShareDir;
  std::string CompilerPasDir;
  std::string CompilerRCDir;
  std::string CompilerHLPDir;
  std::string IDEDir;
  std::string IDESourceDir;
  std::string IDELibSourceDir;
  std::string IDEOutputDir;
  std::string IDEOutputTargetDir;
};

// Fills the entries from OSDir on from SourcePath and TargetOS, in table order.
void DeriveDirectories(DirectoryTable& table);

// When the folder step deletes the plain files of a folder it finds.
enum class FolderClean { kNever, kWholeBuild, kEveryBuild };

// A folder the build makes, cleans or copies into.
struct BuildFolder {
  std::string path;  // from the table, ending in "/"
  FolderClean clean;
};

// Every folder the build makes, cleans or copies into, each after the folder
// above it, in the order the folder step makes them: the compile outputs,
// Bin/<target>/ and OS/<target>/Lib/.
std::vector<BuildFolder> BuildFolders(const DirectoryTable& table);

// The directory part of a program path, up to and including the last "/";
// empty when it has none.
std::string ProgramDirectory(const std::string& program_file);

}  // namespace build
