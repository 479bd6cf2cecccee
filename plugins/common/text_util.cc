/*
 * Cuts and joins lists and slash-separated paths purely as text; the disk is never consulted.
 */
#include "common/text_util.h"

namespace kpplugin {

std::vector<std::string> SplitList(std::string_view list, char separator) {
  std::vector<std::string> items;
  std::size_t start = 0;
  // A final item ends at the list's size, which moves start one past it and ends the loop: "a;;b"
  // gives "a" and "b", then start is 5.
  while (start <= list.size()) {
    std::size_t end = list.find(separator, start);
    if (end == std::string_view::npos) end = list.size();
    if (end > start) items.emplace_back(list.substr(start, end - start));
    start = end + 1;
  }
  return items;
}

std::string BaseName(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string DirName(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

std::string Stem(std::string_view path) {
  std::string base = BaseName(path);
  std::size_t dot = base.rfind('.');
  // A dot in first place starts no extension, so ".cfg" stays whole.
  if (dot != std::string::npos && dot > 0) base.resize(dot);
  return base;
}

std::string JoinPath(std::string_view dir, std::string_view name) {
  std::string out(dir);
  if (!out.empty() && out.back() != '/') out += '/';
  // Leading slashes of the name are dropped only after a non-empty directory; with an empty one
  // "/a" stays absolute.
  std::size_t skip = 0;
  while (skip < name.size() && name[skip] == '/' && !out.empty()) ++skip;
  out.append(name.substr(skip));
  return out;
}

}  // namespace kpplugin
