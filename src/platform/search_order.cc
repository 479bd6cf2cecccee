/*
 * Leaves the splitting of a pattern to SplitLast and sorts entries in place, comparing dot ranks
 * first and names only between equal ranks.
 */
#include "platform/search_order.h"

#include <algorithm>

#include "platform/path_match.h"
#include "platform/paths.h"

namespace platform {
namespace {

int DotRank(std::string_view name) {
  if (name == ".") return 0;
  if (name == "..") return 1;
  return 2;
}

}  // namespace

void SplitSearchPattern(std::string_view pattern, std::string* dir, std::string* name_pattern) {
  SplitLast(pattern, dir, name_pattern);
}

void OrderSearchResult(std::vector<DirEntry>* entries) {
  std::sort(entries->begin(), entries->end(), [](const DirEntry& a, const DirEntry& b) {
    const int rank_a = DotRank(a.name);
    const int rank_b = DotRank(b.name);
    // By bytes alone "!x" would come before ".", since '!' is the smaller.
    if (rank_a != rank_b) return rank_a < rank_b;
    return NameOrderLess(a.name, b.name);
  });
}

}  // namespace platform
