/*
 * Pins the byte layout of a resource file, then checks that reading reverses writing and that
 * damaged input is refused.
 */
#include "rcd/rc_format.h"

#include <gtest/gtest.h>

namespace qxrcd {
namespace {

TEST(RcFormatTest, WritesTheDocumentedLayout) {
  ResourceFile file;
  file.target = kTargetWin32;
  file.resources = {{kPointer, 0x0102, "AB"}, {kString, 7, ""}};
  // The length is given because the text holds zero bytes: 12 for the header, 8 + 2 for the first
  // entry and 8 for the empty string make 30.
  const std::string expected(
      "KRES"
      "\x01\x00"          // version 1
      "\x02\x00"          // target WIN32
      "\x02\x00\x00\x00"  // two entries
      "\x01\x00\x02\x01\x02\x00\x00\x00"
      "AB"
      "\x06\x00\x07\x00\x00\x00\x00\x00",
      30);
  EXPECT_EQ(WriteResourceFile(file), expected);
}

TEST(RcFormatTest, ReadsBackWhatItWrote) {
  ResourceFile file;
  // The data has a zero byte and 0xFF, which must survive unchanged.
  file.resources = {{kIcon, 65535, std::string("\0\xff", 2)}, {kRcData, 0, "x"}};
  std::optional<ResourceFile> read = ReadResourceFile(WriteResourceFile(file));
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->target, kTargetOs2);
  ASSERT_EQ(read->resources.size(), 2u);
  EXPECT_EQ(read->resources[0].id, 65535);
  EXPECT_EQ(read->resources[0].data, std::string("\0\xff", 2));
  EXPECT_EQ(read->resources[1].type, kRcData);
}

TEST(RcFormatTest, RejectsDamagedFiles) {
  ResourceFile file;
  file.resources = {{kPointer, 1, "data"}};
  std::string good = WriteResourceFile(file);
  // In turn: empty, shorter than a header, wrong magic, last data byte missing, one byte too many,
  // and version 2.
  const std::string bad[] = {
      "",
      "KRE",
      "XRES" + good.substr(4),
      good.substr(0, good.size() - 1),
      good + "x",
      good.substr(0, 4) + std::string("\x02\x00", 2) + good.substr(6),
  };
  for (const std::string& bytes : bad) EXPECT_FALSE(ReadResourceFile(bytes).has_value());
}

}  // namespace
}  // namespace qxrcd
