// A unified diff of two texts, line by line, as `diff -u` writes it (without
// the time stamps in the two file lines), so that the output can be read by
// eye or handed to `patch`.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace installer {

// The lines of `text`, each with its "\n"; a last line without one is kept
// as it is. Only "\n" ends a line: a "\r" before it belongs to the line, so a
// line that differs only in its line end shows as changed.
std::vector<std::string_view> SplitDiffLines(std::string_view text);

// The hunks ("@@ -a,b +c,d @@" and its lines) that turn `old_lines` into
// `new_lines`, with `context` unchanged lines around each change; changes
// that lie at most 2 * `context` lines apart share a hunk. A count of 1 is
// left out of the hunk line ("-3" for "-3,1"), and an empty range names the
// line before it, as `diff -u` does. A line without "\n" is followed by
// "\ No newline at end of file". Empty when the sequences are equal.
std::string DiffHunks(const std::vector<std::string_view>& old_lines,
                      const std::vector<std::string_view>& new_lines, size_t context = 3);

// "--- PATH", "+++ PATH" and the hunks between the two texts; empty when
// they are equal.
std::string UnifiedDiff(std::string_view path, std::string_view old_text,
                        std::string_view new_text);

}  // namespace installer
