#include "installer/line_diff.h"

#include <algorithm>

namespace installer {
namespace {

using Lines = std::vector<std::string_view>;

enum class Edit { kKeep, kDelete, kInsert };

// A shortest edit script from `a` to `b` (Myers' greedy algorithm). After
// each round d the furthest reaching x of every diagonal k in [-d, d] is
// kept, so the path can be traced back; that costs O(d^2) memory, which is
// nothing for files of a few hundred lines.
std::vector<Edit> ShortestEdits(const Lines& a, const Lines& b) {
  const int n = static_cast<int>(a.size());
  const int m = static_cast<int>(b.size());
  const int offset = n + m + 1;
  std::vector<int> furthest(static_cast<size_t>(2 * offset + 1), 0);
  auto at = [&](int k) -> int& { return furthest[static_cast<size_t>(k + offset)]; };
  std::vector<std::vector<int>> rounds;  // rounds[d][k + d]
  int last_round = 0;
  for (int d = 0; d <= n + m; ++d) {
    bool reached = false;
    for (int k = -d; k <= d; k += 2) {
      int x = (k == -d || (k != d && at(k - 1) < at(k + 1))) ? at(k + 1) : at(k - 1) + 1;
      int y = x - k;
      while (x < n && y < m && a[static_cast<size_t>(x)] == b[static_cast<size_t>(y)]) {
        ++x;
        ++y;
      }
      at(k) = x;
      if (x >= n && y >= m) reached = true;
    }
    rounds.emplace_back(furthest.begin() + (offset - d), furthest.begin() + (offset + d + 1));
    if (reached) {
      last_round = d;
      break;
    }
  }

  std::vector<Edit> edits;
  int x = n;
  int y = m;
  for (int d = last_round; d > 0; --d) {
    const std::vector<int>& before = rounds[static_cast<size_t>(d - 1)];
    auto previous = [&](int k) { return before[static_cast<size_t>(k + d - 1)]; };
    const int k = x - y;
    const bool down = k == -d || (k != d && previous(k - 1) < previous(k + 1));
    const int previous_k = down ? k + 1 : k - 1;
    const int previous_x = previous(previous_k);
    const int previous_y = previous_x - previous_k;
    const int move_x = down ? previous_x : previous_x + 1;
    for (; x > move_x; --x, --y) edits.push_back(Edit::kKeep);
    edits.push_back(down ? Edit::kInsert : Edit::kDelete);
    x = previous_x;
    y = previous_y;
  }
  for (; x > 0; --x) edits.push_back(Edit::kKeep);
  std::reverse(edits.begin(), edits.end());
  return edits;
}

// Within each run of changes, the deletions before the insertions, as diff
// shows them; any order between two kept lines gives the same result.
void GroupChanges(std::vector<Edit>& edits) {
  auto run = edits.begin();
  while (run != edits.end()) {
    if (*run == Edit::kKeep) {
      ++run;
      continue;
    }
    const auto end = std::find(run, edits.end(), Edit::kKeep);
    const auto deletions = std::count(run, end, Edit::kDelete);
    std::fill(run, run + deletions, Edit::kDelete);
    std::fill(run + deletions, end, Edit::kInsert);
    run = end;
  }
}

// "-3", "-3,2", or "-2,0" for an empty range after line 2.
std::string Range(char sign, size_t first_index, size_t count) {
  std::string text(1, sign);
  text += std::to_string(count == 0 ? first_index : first_index + 1);
  if (count != 1) text += "," + std::to_string(count);
  return text;
}

void AppendLine(std::string& out, char mark, std::string_view line) {
  out += mark;
  out += line;
  if (line.empty() || line.back() != '\n') out += "\n\\ No newline at end of file\n";
}

}  // namespace

std::vector<std::string_view> SplitDiffLines(std::string_view text) {
  Lines lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    const size_t next = end == std::string_view::npos ? text.size() : end + 1;
    lines.push_back(text.substr(start, next - start));
    start = next;
  }
  return lines;
}

std::string DiffHunks(const Lines& old_lines, const Lines& new_lines, size_t context) {
  std::vector<Edit> edits = ShortestEdits(old_lines, new_lines);
  GroupChanges(edits);
  // Where each edit stands in the old and the new lines.
  std::vector<size_t> old_at(edits.size() + 1, 0);
  std::vector<size_t> new_at(edits.size() + 1, 0);
  for (size_t e = 0; e < edits.size(); ++e) {
    old_at[e + 1] = old_at[e] + (edits[e] != Edit::kInsert ? 1 : 0);
    new_at[e + 1] = new_at[e] + (edits[e] != Edit::kDelete ? 1 : 0);
  }

  std::string out;
  size_t e = 0;
  while (e < edits.size()) {
    if (edits[e] == Edit::kKeep) {
      ++e;
      continue;
    }
    const size_t first = e >= context ? e - context : 0;
    // The hunk grows over every change that follows within 2 * context kept lines.
    size_t last_change_end = e;
    size_t scan = e;
    while (scan < edits.size()) {
      if (edits[scan] != Edit::kKeep) {
        last_change_end = ++scan;
        continue;
      }
      const size_t keeps_end =
          static_cast<size_t>(std::find_if(edits.begin() + static_cast<std::ptrdiff_t>(scan),
                                           edits.end(), [](Edit x) { return x != Edit::kKeep; }) -
                              edits.begin());
      if (keeps_end == edits.size() || keeps_end - scan > 2 * context) break;
      scan = keeps_end;
    }
    const size_t end = std::min(edits.size(), last_change_end + context);

    out += "@@ " + Range('-', old_at[first], old_at[end] - old_at[first]) + " " +
           Range('+', new_at[first], new_at[end] - new_at[first]) + " @@\n";
    for (size_t i = first; i < end; ++i) {
      switch (edits[i]) {
        case Edit::kKeep:
          AppendLine(out, ' ', old_lines[old_at[i]]);
          break;
        case Edit::kDelete:
          AppendLine(out, '-', old_lines[old_at[i]]);
          break;
        case Edit::kInsert:
          AppendLine(out, '+', new_lines[new_at[i]]);
          break;
      }
    }
    e = end;
  }
  return out;
}

std::string UnifiedDiff(std::string_view path, std::string_view old_text,
                        std::string_view new_text) {
  if (old_text == new_text) return std::string();
  std::string out = "--- ";
  out += path;
  out += "\n+++ ";
  out += path;
  out += '\n';
  out += DiffHunks(SplitDiffLines(old_text), SplitDiffLines(new_text));
  return out;
}

}  // namespace installer
