#include "build/directory_table.h"

#include <initializer_list>

#include "platform/short_text.h"

namespace build {

void DeriveDirectories(DirectoryTable& d) {
  const std::string& S = d.SourcePath;
  const std::string T = d.TargetOS + "/";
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

bool DirectoriesFitShortText(const DirectoryTable& d) {
  for (const std::string* entry : {&d.SourcePath,
                                   &d.OSDir,
                                   &d.OSLibDir,
                                   &d.BinDir,
                                   &d.BinTargetDir,
                                   &d.LibraryDir,
                                   &d.LibSourceDir,
                                   &d.RTLSourceDir,
                                   &d.RTLTargetSourceDir,
                                   &d.CompntSourceDir,
                                   &d.DBSourceDir,
                                   &d.MySQLSourceDir,
                                   &d.DialogSourceDir,
                                   &d.InternetSourceDir,
                                   &d.LibRCSourceDir,
                                   &d.KPCCSourceDir,
                                   &d.TP70SourceDir,
                                   &d.MultiMediaSourceDir,
                                   &d.LibOutputDir,
                                   &d.LibOutputTargetDir,
                                   &d.CompilerDir,
                                   &d.CompilerOutputDir,
                                   &d.CompilerOutputTargetDir,
                                   &d.CompilerSourceDir,
                                   &d.CompilerShareDir,
                                   &d.CompilerPasDir,
                                   &d.CompilerRCDir,
                                   &d.CompilerHLPDir,
                                   &d.IDEDir,
                                   &d.IDESourceDir,
                                   &d.IDELibSourceDir,
                                   &d.IDEOutputDir,
                                   &d.IDEOutputTargetDir}) {
    if (!platform::FitsShortText(*entry)) return false;
  }
  return true;
}

std::string ProgramDirectory(const std::string& program_file) {
  const std::size_t slash = program_file.rfind('/');
  return slash == std::string::npos ? std::string() : program_file.substr(0, slash + 1);
}

}  // namespace build
