/*
 * Builds .ppu images in memory, byte by byte, and checks what the parser takes from them and which
 * it refuses. Word, Entry and Source are joined by Ppu into a header and a few entries, so a bad
 * case is made by cutting a good image or by swapping an entry. Two tests hand such images
 * straight to ParsePpuSummary. The other two write them to a temporary folder and read them back
 * from there, where a kept answer must follow each rewrite and the removal of the file.
 */
#include "kpd/ppu_summary.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "support/files.h"
#include "support/temp_dir.h"

namespace qxkpd {
namespace {

// Lowest byte first whatever the machine's own order: 0x21080 gives 80 10 02 00.
std::string Word(uint32_t value) {
  std::string bytes;
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
  return bytes;
}

// The size counts the data alone, without the six bytes before it: Entry(1, "\x05KpSys") starts
// with 06 00 00 00 01 01.
std::string Entry(uint8_t nr, const std::string& data, uint8_t id = 1) {
  return Word(static_cast<uint32_t>(data.size())) + static_cast<char>(id) + static_cast<char>(nr) +
         data;
}

std::string Source(const std::string& name) {
  return static_cast<char>(name.size()) + name + Word(0x12345678);
}

// A .ppu as Free Pascal 3.2 writes it, up to its list of sources.
std::string Ppu(const std::string& sources, const std::string& magic = "PPU207") {
  // 6 bytes of magic, 6 of text and 7 words of 4 make 40 bytes, the length at which the cases
  // below cut off the header. The explicit 6 is needed because the literal holds zero bytes, at
  // which a plain C string would end.
  std::string header = magic + std::string("\x02\xc1\x08\x00\x1a\x00", 6) + Word(0x21080) +
                       Word(500) + Word(111) + Word(222) + Word(5) + Word(6) + Word(333);
  return header + Entry(1, "\x05KpSys") + Entry(85, Word(0)) + Entry(2, sources) +
         Entry(3, "\x06System");
}

TEST(PpuSummaryTest, TellsTheChecksumsAndTheSources) {
  std::optional<PpuSummary> summary =
      ParsePpuSummary(Ppu(Source("KpSys.pas") + Source("System.inc")));
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->checksum, 111u);
  EXPECT_EQ(summary->interface_checksum, 222u);
  EXPECT_EQ(summary->indirect_checksum, 333u);
  EXPECT_EQ(summary->sources, (std::vector<std::string>{"KpSys.pas", "System.inc"}));
}

TEST(PpuSummaryTest, AnythingElseTellsNothing) {
  const std::string good = Ppu(Source("KpSys.pas"));
  const struct {
    const char* name;
    std::string data;
  } cases[] = {
      {"empty", ""},
      {"another version", Ppu(Source("KpSys.pas"), "PPU208")},
      {"no ppu", "ELF" + good.substr(3)},
      {"cut in the header", good.substr(0, 30)},
      {"cut in the sources", good.substr(0, good.find("KpSys.pas") + 4)},
      {"no sources", Ppu("")},
      {"a source cut short", Ppu(Source("KpSys.pas").substr(0, 8))},
      {"no list of sources", good.substr(0, 40) + Entry(1, "\x05KpSys") + Entry(3, "\x06System")},
      {"an entry of another kind first", good.substr(0, 40) + Entry(1, "\x05KpSys", 2)},
  };
  for (const auto& c : cases) EXPECT_FALSE(ParsePpuSummary(c.data)) << c.name;
}

TEST(PpuSummaryTest, ReadsAsMuchOfTheFileAsItNeeds) {
  test_support::TempDir dir;
  // Sources beyond the first block that is read.
  std::string sources;
  // Names of 12 to 14 characters with 5 bytes around each: 7490 bytes of sources in all.
  for (int i = 0; i < 400; ++i) sources += Source("Include" + std::to_string(i) + ".inc");
  test_support::WriteFile(dir.Sub("KpSys.ppu"), Ppu(sources) + std::string(100000, 'x'));
  std::optional<PpuSummary> summary = ReadPpuSummary(dir.Sub("KpSys.ppu"));
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->sources.size(), 400u);
  EXPECT_EQ(summary->sources.back(), "Include399.inc");
  EXPECT_FALSE(ReadPpuSummary(dir.Sub("missing.ppu")));
}

TEST(PpuSummaryTest, ReadOnceFollowsEveryNewVersionOfTheFile) {
  test_support::TempDir dir;
  const std::string path = dir.Sub("KpSys.ppu");
  test_support::WriteFile(path, Ppu(Source("KpSys.pas")));
  std::optional<PpuSummary> first = ReadPpuSummaryOnce(path);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->sources, (std::vector<std::string>{"KpSys.pas"}));
  EXPECT_EQ(ReadPpuSummaryOnce(path)->sources, first->sources);
  // Rewritten in place (same inode, another size) and then replaced by a
  // file of the same size (another inode).
  test_support::WriteFile(path, Ppu(Source("KpSys.pas") + Source("System.inc")));
  EXPECT_EQ(ReadPpuSummaryOnce(path)->sources,
            (std::vector<std::string>{"KpSys.pas", "System.inc"}));
  test_support::WriteFile(dir.Sub("new.ppu"), Ppu(Source("KpSys.pp") + Source("System.inc")));
  ASSERT_EQ(std::rename(dir.Sub("new.ppu").c_str(), path.c_str()), 0);
  EXPECT_EQ(ReadPpuSummaryOnce(path)->sources,
            (std::vector<std::string>{"KpSys.pp", "System.inc"}));
  test_support::WriteFile(path, "no ppu");
  EXPECT_FALSE(ReadPpuSummaryOnce(path));
  std::remove(path.c_str());
  EXPECT_FALSE(ReadPpuSummaryOnce(path));
}

}  // namespace
}  // namespace qxkpd
