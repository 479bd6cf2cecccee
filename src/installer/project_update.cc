#include "installer/project_update.h"

#include <algorithm>
#include <exception>
#include <memory>

#include "installer/ascii_ini_file.h"
#include "installer/ini_file_error.h"
#include "installer/installer_paths.h"
#include "installer/installer_program.h"
#include "installer/line_diff.h"

namespace installer {
namespace {

using platform::Color;
using platform::WalkOpenStatus;

bool IsDotOrDotDot(std::string_view name) { return name == "." || name == ".."; }

void ShowProceeding(platform::Console& console, const std::string& file) {
  const platform::ConsoleGroup one_write(console);
  console.SetColor(Color::kWhite);
  console.Write("proceeding ");
  console.SetColor(Color::kLightRed);
  console.Write(file);
  console.EndLine();
  console.SetColor(Color::kWhite);
}

void ShowRemoving(platform::Console& console, const std::string& file) {
  const platform::ConsoleGroup one_write(console);
  console.SetColor(Color::kWhite);
  console.Write("removing ");
  console.SetColor(Color::kLightRed);
  console.Write(file);
  console.SetColor(Color::kWhite);
  console.Write(" (left by a run that ended)");
  console.EndLine();
}

void WriteError(ProjectWalk& walk, const std::string& line) {
  walk.errors.WriteLine(line);
  walk.all_updated = false;
}

void NotUpdated(ProjectWalk& walk, const std::string& file, std::string_view reason) {
  ++walk.not_updated;
  WriteError(walk, FileReasonLine(file + ": not updated", reason));
}

// Writes `text` line by line, each line as it is (a "\r" before its line end
// included), so that piped output is a patch for the file.
void ShowDiff(ProjectWalk& walk, std::string_view text) {
  while (!text.empty()) {
    const size_t end = std::min(text.find('\n'), text.size());
    walk.console.WriteLine(std::string(text.substr(0, end)));
    text.remove_prefix(std::min(end + 1, text.size()));
  }
}

// What becomes of a loaded and changed project file, decided here alone: a
// file whose bytes would stay the same is left alone, a dry run shows the
// change as a diff, and otherwise the file is staged in the walker's batch.
// True when the file's bytes change (or would).
bool WriteOrShowChange(TAsciiIniFile& project, platform::WalkFile& file, ProjectWalk& walk) {
  if (!project.changed()) return false;
  std::string text = project.Text();
  if (text == project.loaded_text()) {
    project.DiscardChanges();
    return false;
  }
  // Written here or not at all; the destructor must not try again.
  project.DiscardChanges();
  if (walk.options.dry_run) {
    ShowDiff(walk, UnifiedDiff(project.file_name(), project.loaded_text(), text));
    return true;
  }
  if (file.StageReplace(text, project.file_name())) return true;
  NotUpdated(walk, project.file_name(), file.LastError());
  return false;
}

void WriteEntries(TAsciiIniFile& project, std::string_view section,
                  const std::vector<std::string>& entries) {
  for (const std::string& entry : entries) {
    project.WriteString(section, EntryName(entry), EntryValue(entry));
  }
}

// Why a file of the walk was not opened, as standard error tells it.
std::string RefusalText(const platform::WalkOpen& opened) {
  switch (opened.status) {
    case WalkOpenStatus::kNotRegular:
      return "not a regular file";
    case WalkOpenStatus::kLinkOutsideTree:
      return "link leads outside the samples folder";
    case WalkOpenStatus::kLinkNoMatch:
      return "link leads to no project file";
    default:
      return opened.reason;
  }
}

// Commits the rewrites staged so far; each that failed is named on standard
// error and counted in `not_written`.
void Commit(ProjectWalk& walk) {
  if (walk.tree == nullptr) return;
  const std::vector<platform::ReplaceFailure> failures = walk.tree->CommitReplacements();
  for (const platform::ReplaceFailure& failure : failures) {
    NotUpdated(walk, failure.label, failure.reason);
  }
  walk.not_written += static_cast<int>(failures.size());
}

// Removes the temporary files that a killed run left beside the project
// files of `dir` (a dry run only names them).
void RemoveLeftovers(platform::WalkDirectory& dir, ProjectWalk& walk, const std::string& path) {
  for (const std::string& name : dir.LeftoverTemporaries(kProjectPattern)) {
    const std::string file = JoinInstallerPath(path, name);
    std::string reason;
    if (walk.options.dry_run || dir.RemoveLeftover(name, &reason)) {
      ShowRemoving(walk.console, file);
    } else {
      WriteError(walk, FileReasonLine(file + ": not removed", reason));
    }
  }
}

int UpdateProjectDir(platform::WalkDirectory& dir, ProjectWalk& walk, const std::string& path) {
  int changed = 0;
  const auto interrupted = [&walk] { return platform::IsInterrupted(walk.options.interruption); };
  if (interrupted()) return changed;
  RemoveLeftovers(dir, walk, path);
  for (const platform::DirEntry& file : dir.List(kProjectPattern, platform::kAnyFile)) {
    if (interrupted()) return changed;
    if (UpdateProjectFile(dir, file.name, walk, JoinInstallerPath(path, file.name))) ++changed;
    if (walk.tree != nullptr && walk.tree->CommitDue()) Commit(walk);
  }
  for (const platform::DirEntry& entry : dir.List("*.*", platform::kVisibleEntry)) {
    if (interrupted()) return changed;
    if (IsDotOrDotDot(entry.name)) continue;
    // A link to a directory could lead back up the tree; a plain file holds
    // nothing to walk.
    if (entry.symlink || !entry.is_directory()) continue;
    const std::string sub_path = JoinInstallerPath(path, entry.name);
    std::string reason;
    const std::unique_ptr<platform::WalkDirectory> sub = dir.OpenDirectory(entry.name, &reason);
    if (sub) {
      changed += UpdateProjectDir(*sub, walk, sub_path);
    } else if (!reason.empty()) {
      // The project files below it would stay as they are without a word.
      WriteError(walk, FileReasonLine(sub_path + ": not searched", reason));
    }
  }
  return changed;
}

}  // namespace

std::string_view EntryName(std::string_view entry) { return entry.substr(0, entry.find('=')); }

std::string_view EntryValue(std::string_view entry) {
  const size_t equals = entry.find('=');
  return equals == std::string_view::npos ? std::string_view() : entry.substr(equals + 1);
}

bool UpdateProjectFile(platform::WalkDirectory& dir, const std::string& name, ProjectWalk& walk,
                       const std::string& file) {
  ShowProceeding(walk.console, file);
  ++walk.visited;
  const platform::WalkOpen opened = dir.OpenFile(name, kProjectPattern);
  if (opened.status == WalkOpenStatus::kCannotOpen) {
    throw EIniFileError(kCannotOpenIniFile, file, opened.reason);
  }
  if (!opened.file) {
    ++walk.not_updated;
    WriteError(walk, FileReasonLine(file + ": not updated", RefusalText(opened)));
    return false;
  }
  TAsciiIniFile project(*opened.file, file,
                        walk.options.dry_run ? IniAccess::kTrial : IniAccess::kReadWrite);
  try {
    WriteEntries(project, kOs2ProjectSection, walk.directories.os2);
    WriteEntries(project, kWin32ProjectSection, walk.directories.win32);
    project.DeleteKey(kOs2ProjectSection, kLastEditDirKey);
    project.DeleteKey(kWin32ProjectSection, kLastEditDirKey);
    return WriteOrShowChange(project, *opened.file, walk);
  } catch (const std::exception&) {
    ++walk.not_updated;
    project.DiscardChanges();
    if (walk.options.wait_after_error) {
      std::string ignored;
      walk.console.ReadLine(&ignored);
    }
    return false;
  }
}

int UpdateProjectTree(platform::TreeWalker& tree, ProjectWalk& walk, const std::string& dir) {
  walk.tree = &tree;
  std::string reason;
  const std::unique_ptr<platform::WalkDirectory> top = tree.OpenTree(InstallerDir(dir), &reason);
  if (top) {
    int changed = 0;
    const int not_written = walk.not_written;
    try {
      changed = UpdateProjectDir(*top, walk, dir);
    } catch (...) {
      // The files before the one that ended the walk are updated all the same.
      Commit(walk);
      throw;
    }
    Commit(walk);
    return changed - (walk.not_written - not_written);
  }
  if (!reason.empty()) {
    walk.errors.WriteLine(FileReasonLine(InstallerDir(dir) + ": not searched", reason));
    walk.all_updated = false;
  }
  return 0;
}

}  // namespace installer
