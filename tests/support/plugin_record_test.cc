/*
 * Checks the record reader on files written to a temporary directory, and the block helpers on
 * blocks both decoded and built by hand. The cases cover well-formed lines, a missing file, a
 * wrong length and reads at the edge of a block.
 */
#include "support/plugin_record.h"

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/temp_dir.h"

namespace test_support {
namespace {

TEST(PluginRecordTest, ParsesEachKindOfLine) {
  TempDir temp;
  // Two hex digits make a byte, so byte offset n starts at character 2 * n: offset 4 at 8, offset
  // 32 at 64.
  std::string block(2340 * 2, '0');
  block.replace(8, 8, "c9000000");  // 201 at offset 4
  block.replace(64, 6, "414200");   // "AB" at offset 32
  std::string result(32, '0');
  result.replace(0, 2, "01");
  WriteFile(temp.Sub("r"), "test_kpd INVOKEKPC " + block + " " + result +
                               "\n"
                               "test_kpd LOADKPDLL 3 2f612f\n"
                               "test_rcd LOADKPDLL 0 \n"
                               "test_kpd FREEKPDLL\n");
  std::vector<PluginCall> calls = ReadPluginRecord(temp.Sub("r"));
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].entry, "INVOKEKPC");
  EXPECT_EQ(BlockInt32(calls[0].block, 4), 201);
  EXPECT_EQ(BlockText(calls[0].block, 32), "AB");
  EXPECT_EQ(calls[0].result[0], 1);
  EXPECT_EQ(calls[1].load_dir, "/a/");
  EXPECT_EQ(calls[2].library, "test_rcd");
  EXPECT_EQ(calls[2].load_dir, "");
  EXPECT_EQ(calls[3].entry, "FREEKPDLL");
  EXPECT_EQ(CallsOf(calls, "LOADKPDLL").size(), 2u);
}

TEST(PluginRecordTest, MissingFileHasNoCallsAndBadLinesThrow) {
  TempDir temp;
  EXPECT_TRUE(ReadPluginRecord(temp.Sub("none")).empty());
  // Four bytes are announced, but "2f61" holds two.
  WriteFile(temp.Sub("bad"), "test_kpd LOADKPDLL 4 2f61\n");
  EXPECT_THROW(ReadPluginRecord(temp.Sub("bad")), std::runtime_error);
}

TEST(PluginRecordTest, BlockHelpersStayInsideTheBlock) {
  std::vector<uint8_t> block = {'a', 'b', 0xFF, 0xFF, 0xFF, 0xFF};
  // Without a NUL the text runs to the end of the block.
  EXPECT_EQ(BlockText(block, 0), std::string("ab\xff\xff\xff\xff"));
  EXPECT_EQ(BlockInt32(block, 2), -1);
  // Offset 2 used the last four of the six bytes; offset 3 would need a seventh.
  EXPECT_THROW(BlockInt32(block, 3), std::out_of_range);
}

}  // namespace
}  // namespace test_support
