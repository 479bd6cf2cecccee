/*
 * Holds the path helpers to tables of literal inputs and expected strings, corner cases included.
 * The helpers are called with plain strings, so none of the folders named has to exist. Most
 * checks print their input on failure, which tells the rows of a table apart.
 */
#include "platform/paths.h"

#include <string>

#include "gtest/gtest.h"

namespace platform {
namespace {

struct FoldCase {
  const char* current_directory;
  const char* path;
  const char* full;
};

// Surplus ".." steps stop at the root: from "/home/u", "../../../.." uses two steps to reach "/"
// and the other two change nothing. A relative path needs an absolute current directory; without
// one the result is empty, as it is for an empty path.
TEST(LexicalFullPathTest, Table) {
  const FoldCase cases[] = {
      {"/home/u", "src", "/home/u/src"},
      {"/home/u", "./src/./a", "/home/u/src/a"},
      {"/home/u", "../v/x", "/home/v/x"},
      {"/home/u", "../../../..", "/"},
      {"/home/u", "/abs/../other", "/other"},
      {"/home/u", "/a//b///c", "/a/b/c"},
      {"/home/u", "src/", "/home/u/src/"},
      {"/home/u", "src/..", "/home/u"},
      {"/home/u", ".", "/home/u"},
      {"/", "x", "/x"},
      {"/home/u/", "x", "/home/u/x"},
      {"/home/u", "", ""},
      {"relative", "x", ""},
      {"", "x", ""},
      {"", "/x/./y", "/x/y"},
      {"/home/u", "/", "/"},
      {"/home/u", "a/b/../../..", "/home"},
  };
  for (const FoldCase& c : cases) {
    EXPECT_EQ(LexicalFullPath(c.current_directory, c.path), c.full)
        << c.current_directory << " + " << c.path;
  }
}

// The separators between the two parts belong to neither, except that a root folder keeps one:
// "a//c" gives "a" and "c", but "//c" gives "/" and "c".
TEST(SplitLastTest, TableAlsoForBaseNameAndDirName) {
  struct Case {
    const char* path;
    const char* dir;
    const char* name;
  };
  const Case cases[] = {
      {"a/b/c", "a/b", "c"}, {"c", "", "c"},     {"/c", "/", "c"},
      {"a/", "a", ""},       {"a//c", "a", "c"}, {"//c", "/", "c"},
  };
  for (const Case& c : cases) {
    std::string dir;
    std::string name;
    SplitLast(c.path, &dir, &name);
    EXPECT_EQ(dir, c.dir) << c.path;
    EXPECT_EQ(name, c.name) << c.path;
    EXPECT_EQ(DirName(c.path), c.dir) << c.path;
    EXPECT_EQ(BaseName(c.path), c.name) << c.path;
  }
}

TEST(SplitComponentsTest, DropsEmptyComponents) {
  EXPECT_EQ(SplitComponents("/a//b/./c/"), (std::vector<std::string>{"a", "b", ".", "c"}));
  EXPECT_TRUE(SplitComponents("/").empty());
}

TEST(JoinPathTest, OneSeparator) {
  EXPECT_EQ(JoinPath("", "x"), "x");
  EXPECT_EQ(JoinPath("/", "x"), "/x");
  EXPECT_EQ(JoinPath("/a", "x"), "/a/x");
  EXPECT_EQ(JoinPath("/a/", "x"), "/a/x");
}

}  // namespace
}  // namespace platform
