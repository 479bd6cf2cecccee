/*
 * Checks that the hash tells different contents apart, that hashing a file in blocks agrees with
 * hashing the same bytes in memory, and that links, folders and missing names are treated as the
 * caller asked.
 */
#include "common/content_hash.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "support/files.h"
#include "support/temp_dir.h"

namespace kpplugin {
namespace {

using test_support::TempDir;
using test_support::WriteFile;

TEST(ContentHashTest, TellsContentsApartAndAFileByItsBytes) {
  EXPECT_EQ(ContentHash("").size(), 32u);
  EXPECT_NE(ContentHash("abc"), ContentHash("abd"));
  EXPECT_EQ(ContentHash("abc"), ContentHash(std::string("abc")));
  TempDir dir;
  // At 65536 bytes a read, 300000 bytes take at least five, and byte 123456 lies in the second
  // block, so a state not carried from block to block would show.
  std::string big(300000, 'x');
  big[123456] = 'y';  // beyond the first read
  WriteFile(dir.Sub("big"), big);
  struct stat st;
  EXPECT_EQ(HashFileAt(AT_FDCWD, dir.Sub("big"), false, &st), ContentHash(big));
  EXPECT_EQ(st.st_size, 300000);
}

TEST(ContentHashTest, FollowsALinkOnlyWhenAsked) {
  TempDir dir;
  WriteFile(dir.Sub("file"), "text");
  ASSERT_EQ(symlink(dir.Sub("file").c_str(), dir.Sub("link").c_str()), 0);
  struct stat st;
  EXPECT_EQ(HashFileAt(AT_FDCWD, dir.Sub("link"), true, &st), ContentHash("text"));
  EXPECT_EQ(HashFileAt(AT_FDCWD, dir.Sub("link"), false, &st), std::nullopt);
  EXPECT_EQ(HashFileAt(AT_FDCWD, dir.Sub("none"), true, &st), std::nullopt);
  EXPECT_EQ(HashFileAt(AT_FDCWD, dir.path(), true, &st), std::nullopt);
}

}  // namespace
}  // namespace kpplugin
