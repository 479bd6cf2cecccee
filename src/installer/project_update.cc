#include "installer/project_update.h"

#include <exception>

#include "installer/ascii_ini_file.h"
#include "installer/installer_paths.h"

namespace installer {
namespace {

using platform::Color;

bool IsDotOrDotDot(std::string_view name) { return name == "." || name == ".."; }

void ShowProceeding(platform::Console& console, const std::string& file) {
  console.SetColor(Color::kWhite);
  console.Write("proceeding ");
  console.SetColor(Color::kLightRed);
  console.Write(file);
  console.EndLine();
  console.SetColor(Color::kWhite);
}

void WriteEntries(TAsciiIniFile& project, std::string_view section,
                  const std::vector<std::string>& entries) {
  for (const std::string& entry : entries) {
    project.WriteString(section, EntryName(entry), EntryValue(entry));
  }
}

}  // namespace

std::string_view EntryName(std::string_view entry) { return entry.substr(0, entry.find('=')); }

std::string_view EntryValue(std::string_view entry) {
  const size_t equals = entry.find('=');
  return equals == std::string_view::npos ? std::string_view() : entry.substr(equals + 1);
}

void UpdateProjectFile(platform::FileSystem& file_system, platform::Console& console,
                       const std::string& file, const StandardDirectories& directories) {
  ShowProceeding(console, file);
  TAsciiIniFile project(file_system, file, IniAccess::kReadWrite);
  try {
    WriteEntries(project, kOs2ProjectSection, directories.os2);
    WriteEntries(project, kWin32ProjectSection, directories.win32);
    project.DeleteKey(kOs2ProjectSection, kLastEditDirKey);
    project.DeleteKey(kWin32ProjectSection, kLastEditDirKey);
    // A file that cannot be replaced stays as it was, without a message.
    project.WriteBack();
  } catch (const std::exception&) {
    project.DiscardChanges();
    std::string ignored;
    console.ReadLine(&ignored);
  }
}

void UpdateProjectTree(platform::FileSystem& file_system, platform::Console& console,
                       const std::string& dir, const StandardDirectories& directories) {
  for (const platform::DirEntry& file :
       file_system.Search(JoinInstallerPath(dir, kProjectPattern), platform::kAnyFile)) {
    UpdateProjectFile(file_system, console, JoinInstallerPath(dir, file.name), directories);
  }
  for (const platform::DirEntry& entry :
       file_system.Search(JoinInstallerPath(dir, "*.*"), platform::kVisibleEntry)) {
    if (IsDotOrDotDot(entry.name)) continue;
    // A link to a directory could lead back up the tree.
    if (entry.symlink && entry.is_directory()) continue;
    UpdateProjectTree(file_system, console, JoinInstallerPath(dir, entry.name), directories);
  }
}

}  // namespace installer
