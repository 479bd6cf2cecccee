/*
 * Splits, joins and folds paths as plain text. SplitComponents feeds FoldAbsolutePath, and
 * LexicalFullPath joins a relative path to the current directory before folding it. Links are not
 * followed, so ".." removes the component written before it.
 */
#include "platform/paths.h"

namespace platform {

std::vector<std::string> SplitComponents(std::string_view path) {
  std::vector<std::string> components;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    // Empty pieces are skipped: "a//b" gives "a" and "b".
    if (end > start) components.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return components;
}

std::string JoinPath(std::string_view dir, std::string_view name) {
  std::string joined(dir);
  if (!joined.empty() && joined.back() != '/') joined += '/';
  joined += name;
  return joined;
}

void SplitLast(std::string_view path, std::string* dir, std::string* name) {
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) {
    dir->clear();
    name->assign(path);
    return;
  }
  name->assign(path.substr(slash + 1));
  // Drop the separator itself, and any run of them, but keep a lone root.
  size_t end = slash;
  while (end > 0 && path[end - 1] == '/') --end;
  // For "a//b" the scan stops at "a"; for "/c" it reaches 0, and the root stands in for an empty
  // folder.
  dir->assign(end == 0 ? std::string_view("/") : path.substr(0, end));
}

std::string BaseName(std::string_view path) {
  std::string dir;
  std::string name;
  SplitLast(path, &dir, &name);
  return name;
}

std::string DirName(std::string_view path) {
  std::string dir;
  std::string name;
  SplitLast(path, &dir, &name);
  return dir;
}

std::string FoldAbsolutePath(std::string_view path) {
  if (path.empty() || path[0] != '/') return std::string();
  std::vector<std::string> folded;
  for (std::string& component : SplitComponents(path)) {
    if (component == ".") continue;
    if (component == "..") {
      // At the root there is nothing to remove, so "/../a" becomes "/a".
      if (!folded.empty()) folded.pop_back();
      continue;
    }
    folded.push_back(std::move(component));
  }
  std::string result;
  for (const std::string& component : folded) {
    result += '/';
    result += component;
  }
  // Returns before the trailing "/" is added, or "/a/../" would become "//" if it were appended to
  // the root.
  if (result.empty()) return "/";
  if (path.back() == '/') result += '/';
  return result;
}

std::string LexicalFullPath(std::string_view current_directory, std::string_view path) {
  if (path.empty()) return std::string();
  if (path[0] == '/') return FoldAbsolutePath(path);
  // A relative base could not give an absolute result, so the answer is empty.
  if (current_directory.empty() || current_directory[0] != '/') return std::string();
  return FoldAbsolutePath(JoinPath(current_directory, path));
}

}  // namespace platform
