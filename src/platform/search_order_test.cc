/*
 * Checks the order of a mixed listing and the split of patterns with and without a folder.
 */
#include "platform/search_order.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace platform {
namespace {

TEST(OrderSearchResultTest, DotsFirstThenNamesIgnoringCase) {
  std::vector<DirEntry> entries;
  for (const char* name : {"b", "..", "A", ".git", "a", "."}) entries.push_back(DirEntry{name});
  OrderSearchResult(&entries);
  std::vector<std::string> names;
  for (const DirEntry& entry : entries) names.push_back(entry.name);
  // .git ranks as an ordinary name; A and a tie without case, and byte 65 puts A before 97.
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", ".git", "A", "a", "b"}));
}

TEST(SplitSearchPatternTest, DirectoryAndNamePattern) {
  std::string dir;
  std::string name;
  SplitSearchPattern("/src/*.*", &dir, &name);
  EXPECT_EQ(dir, "/src");
  EXPECT_EQ(name, "*.*");
  SplitSearchPattern("*.KPR", &dir, &name);
  EXPECT_EQ(dir, "");
  EXPECT_EQ(name, "*.KPR");
  // The root keeps its slash, which tells it from the empty current directory.
  SplitSearchPattern("/*.*", &dir, &name);
  EXPECT_EQ(dir, "/");
  EXPECT_EQ(name, "*.*");
}

}  // namespace
}  // namespace platform
