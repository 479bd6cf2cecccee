// Lexical path handling shared by the file systems: nothing here touches the
// disk. The separator is "/".
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The non-empty components of `path` in order ("." and ".." included).
std::vector<std::string> SplitComponents(std::string_view path);

// `dir` and `name` joined with one "/" ("" + name is name, "/" + name is
// "/name").
std::string JoinPath(std::string_view dir, std::string_view name);

// Splits off the last component: "a/b/c" gives "a/b" and "c", "c" gives ""
// and "c", "/c" gives "/" and "c". A trailing "/" leaves an empty name.
void SplitLast(std::string_view path, std::string* dir, std::string* name);

// The two parts of SplitLast on their own: the last component of `path`, and
// the folder that holds it.
std::string BaseName(std::string_view path);
std::string DirName(std::string_view path);

// Folds an absolute path lexically: repeated "/" become one, "." components
// go, ".." removes the component before it (at the root it stays the root).
// A trailing "/" is kept. A relative or empty path gives the empty text.
std::string FoldAbsolutePath(std::string_view path);

// `path` made absolute against `current_directory` (which must be absolute)
// and folded. The empty text when it cannot be formed.
std::string LexicalFullPath(std::string_view current_directory, std::string_view path);

}  // namespace platform
