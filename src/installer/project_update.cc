#include "installer/project_update.h"

#include <algorithm>
#include <exception>

#include "installer/ascii_ini_file.h"
#include "installer/installer_paths.h"
#include "installer/line_diff.h"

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

// Writes `text` line by line, each line as it is (a "\r" before its line end
// included), so that piped output is a patch for the file.
void ShowDiff(platform::Console& console, std::string_view text) {
  while (!text.empty()) {
    const size_t end = std::min(text.find('\n'), text.size());
    console.WriteLine(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
  }
}

// What becomes of a loaded and changed project file, decided here alone: a
// file whose bytes would stay the same is left alone, a dry run shows the
// change as a diff, and otherwise the file is written back. True when the
// file's bytes change (or would).
bool Settle(TAsciiIniFile& project, platform::Console& console, const UpdateOptions& options) {
  if (!project.changed()) return false;
  const std::string text = project.Text();
  if (text == project.loaded_text()) {
    project.DiscardChanges();
    return false;
  }
  if (options.dry_run) {
    ShowDiff(console, UnifiedDiff(project.file_name(), project.loaded_text(), text));
    project.DiscardChanges();
    return true;
  }
  // A file that cannot be replaced stays as it was, without a message.
  return project.WriteBack();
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

bool UpdateProjectFile(platform::FileSystem& file_system, platform::Console& console,
                       const std::string& file, const StandardDirectories& directories,
                       const UpdateOptions& options) {
  ShowProceeding(console, file);
  TAsciiIniFile project(file_system, file,
                        options.dry_run ? IniAccess::kTrial : IniAccess::kReadWrite);
  try {
    WriteEntries(project, kOs2ProjectSection, directories.os2);
    WriteEntries(project, kWin32ProjectSection, directories.win32);
    project.DeleteKey(kOs2ProjectSection, kLastEditDirKey);
    project.DeleteKey(kWin32ProjectSection, kLastEditDirKey);
    return Settle(project, console, options);
  } catch (const std::exception&) {
    project.DiscardChanges();
    if (options.wait_after_error) {
      std::string ignored;
      console.ReadLine(&ignored);
    }
    return false;
  }
}

int UpdateProjectTree(platform::FileSystem& file_system, platform::Console& console,
                      const std::string& dir, const StandardDirectories& directories,
                      const UpdateOptions& options) {
  int changed = 0;
  for (const platform::DirEntry& file :
       file_system.Search(JoinInstallerPath(dir, kProjectPattern), platform::kAnyFile)) {
    if (UpdateProjectFile(file_system, console, JoinInstallerPath(dir, file.name), directories,
                          options)) {
      ++changed;
    }
  }
  for (const platform::DirEntry& entry :
       file_system.Search(JoinInstallerPath(dir, "*.*"), platform::kVisibleEntry)) {
    if (IsDotOrDotDot(entry.name)) continue;
    // A link to a directory could lead back up the tree.
    if (entry.symlink && entry.is_directory()) continue;
    changed += UpdateProjectTree(file_system, console, JoinInstallerPath(dir, entry.name),
                                 directories, options);
  }
  return changed;
}

}  // namespace installer
