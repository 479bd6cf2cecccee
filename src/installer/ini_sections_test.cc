#include "installer/ini_sections.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "installer/ini_name.h"
#include "installer/ini_text.h"

namespace installer {
namespace {

// The lookups as a plain search from the front: the first name that is the
// same, case-blind.
const TIniSection* FirstSectionNamed(const IniSectionList& sections, std::string_view name) {
  for (const IniSectionList::Item& item : sections.items()) {
    if (SameIniName(item.name, name)) return item.section.get();
  }
  return nullptr;
}

std::optional<size_t> FirstKeyNamed(const TIniSection& section, std::string_view key) {
  for (size_t i = 0; i < section.entries().size(); ++i) {
    if (SameIniName(section.entries()[i].key, key)) return i;
  }
  return std::nullopt;
}

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// Every spelling a lookup may come in: as stored, in capitals, in small
// letters, and a name of the same length that is not there.
std::vector<std::string> Spellings(const std::string& name) {
  std::string missing = name;
  missing.back() = missing.back() == '#' ? '$' : '#';
  return {name, Upper(name), Lower(name), missing};
}

void ExpectSectionsFoundAsFromTheFront(const IniSectionList& sections) {
  for (const IniSectionList::Item& item : sections.items()) {
    for (const std::string& name : Spellings(item.name)) {
      EXPECT_EQ(sections.Find(name), FirstSectionNamed(sections, name)) << name;
    }
  }
}

constexpr int kSections = 1000;

std::string SectionName(int i) { return "Section " + std::to_string(i); }

// kSections sections, then every one of them again under its name in
// capitals and once more in small letters, each header with one entry.
std::string ManySectionsWithDuplicates() {
  std::string text;
  for (int i = 0; i < kSections; ++i) text += "[" + SectionName(i) + "]\r\nFirst=1\r\n";
  for (int i = kSections - 1; i >= 0; --i) text += "[" + Upper(SectionName(i)) + "]\r\nCaps=2\r\n";
  for (int i = 0; i < kSections; ++i) text += "[" + Lower(SectionName(i)) + "]\r\nSmall=3\r\n";
  return text;
}

TEST(IniSectionListTest, ManySectionsResolveToTheFirstOfTheirNameCaseBlind) {
  const IniSectionList sections = ParseIniText(ManySectionsWithDuplicates());
  ASSERT_EQ(sections.items().size(), static_cast<size_t>(kSections));
  std::string written;
  for (int i = 0; i < kSections; ++i) {
    const IniSectionList::Item& item = sections.items()[static_cast<size_t>(i)];
    EXPECT_EQ(item.name, SectionName(i));  // spelled as first met, in file order
    ASSERT_EQ(item.section->entries().size(), 3u);
    EXPECT_EQ(item.section->entries()[0].key, "First");
    EXPECT_EQ(item.section->entries()[1].key, "Caps");
    EXPECT_EQ(item.section->entries()[2].key, "Small");
    for (const std::string& name : {SectionName(i), Upper(SectionName(i)), Lower(SectionName(i))}) {
      EXPECT_EQ(sections.Find(name), item.section.get()) << name;
    }
    written += "[" + SectionName(i) + "]\r\n\r\nFirst=1\r\nCaps=2\r\nSmall=3\r\n\r\n";
  }
  EXPECT_EQ(sections.Find("Section " + std::to_string(kSections)), nullptr);
  EXPECT_EQ(sections.Find("Section"), nullptr);
  EXPECT_EQ(FormatIniText(sections), written);
}

TEST(IniSectionListTest, FindOrAppendAndEraseKeepTheLookupsOfAPlainSearch) {
  IniSectionList sections = ParseIniText(ManySectionsWithDuplicates());
  TIniSection* existing = sections.FindOrAppend("SECTION 500");
  EXPECT_EQ(existing, sections.items()[500].section.get());
  EXPECT_EQ(sections.items().size(), static_cast<size_t>(kSections));

  ASSERT_TRUE(sections.Erase("section 10"));
  EXPECT_FALSE(sections.Erase("Section 10"));
  EXPECT_EQ(sections.Find("Section 10"), nullptr);
  EXPECT_EQ(sections.items()[10].name, "Section 11");  // the later ones move up
  ExpectSectionsFoundAsFromTheFront(sections);

  TIniSection* again = sections.FindOrAppend("SECTION 10");  // a new one, at the end
  ASSERT_EQ(sections.items().size(), static_cast<size_t>(kSections));
  EXPECT_EQ(sections.items().back().name, "SECTION 10");
  EXPECT_EQ(sections.Find("section 10"), again);
  EXPECT_TRUE(again->entries().empty());
  ExpectSectionsFoundAsFromTheFront(sections);
}

// Lists of every length around the point where the lookups change from a
// search from the front to the hash table, each section appended after the
// lookups of the list before it.
TEST(IniSectionListTest, EveryLengthFindsWhatAPlainSearchFinds) {
  IniSectionList sections;
  for (size_t count = 0; count <= 3 * IniNameIndex::kLinearLimit; ++count) {
    ExpectSectionsFoundAsFromTheFront(sections);
    EXPECT_EQ(sections.Find("never there"), nullptr);
    sections.FindOrAppend(count % 2 == 0 ? "Name " + std::to_string(count)
                                         : "NAME " + std::to_string(count));
  }
  while (!sections.items().empty()) {
    ASSERT_TRUE(sections.Erase(Lower(sections.items().front().name)));
    ExpectSectionsFoundAsFromTheFront(sections);
  }
}

TEST(TIniSectionTest, KeysInManyEntriesResolveToTheFirstMatchCaseBlind) {
  TIniSection section;
  constexpr int kKeys = 200;
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < kKeys; ++i) {
      const std::string key = "Key" + std::to_string(i);
      section.Add(round == 0 ? key : round == 1 ? Upper(key) : Lower(key), std::to_string(round));
    }
  }
  const auto expect_as_from_the_front = [&section] {
    for (int i = 0; i <= kKeys; ++i) {
      const std::string key = "Key" + std::to_string(i);
      for (const std::string& spelling : Spellings(key)) {
        EXPECT_EQ(section.IndexOf(spelling), FirstKeyNamed(section, spelling)) << spelling;
      }
    }
  };
  EXPECT_EQ(section.IndexOf("KEY7"), std::optional<size_t>(7));
  EXPECT_EQ(section.IndexOf("Key200"), std::nullopt);
  expect_as_from_the_front();

  section.Delete(7);  // the first "Key7": the one in capitals is found now
  EXPECT_EQ(section.IndexOf("key7"), std::optional<size_t>(kKeys - 1 + 7));
  EXPECT_EQ(section.entries()[*section.IndexOf("key7")].key, "KEY7");
  EXPECT_EQ(section.IndexOf("Key8"), std::optional<size_t>(7));  // moved up
  expect_as_from_the_front();

  section.Add("Key200", "new");
  EXPECT_EQ(section.IndexOf("KEY200"), std::optional<size_t>(section.entries().size() - 1));
  section.Add("kEY0", "a later one");  // the first stays the one found
  EXPECT_EQ(section.IndexOf("KEY0"), std::optional<size_t>(0));
  section.SetValue(0, "changed");
  EXPECT_EQ(section.IndexOf("Key0"), std::optional<size_t>(0));
  expect_as_from_the_front();
}

// Loaded entries point into the text; keys added after the first lookup make
// the table grow several times, in other case, and the first spelling stays
// the one found; a value set twice, on a loaded and on an added entry, reads
// back as last set, and the text is kept by a section that outlives its list.
TEST(TIniSectionTest, LoadedEntriesThenAddedOnesAcrossTheTableGrowth) {
  std::string text = "[S]\r\n";
  constexpr int kLoaded = 40;
  for (int i = 0; i < kLoaded; ++i)
    text += "Key" + std::to_string(i) + " = v" + std::to_string(i) + "\r\n";
  std::unique_ptr<TIniSection> section;
  {
    IniSectionList sections = ParseIniText(text);
    TIniSection* loaded = sections.Find("s");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->IndexOf("KEY39"), std::optional<size_t>(39));  // builds the table
    for (int i = 0; i < 500; ++i) {
      loaded->Add(i % 2 == 0 ? "KEY" + std::to_string(i) : "key" + std::to_string(i), "added");
    }
    for (int i = 0; i < 540; ++i) {
      const std::string key = "Key" + std::to_string(i);
      for (const std::string& spelling : Spellings(key)) {
        EXPECT_EQ(loaded->IndexOf(spelling), FirstKeyNamed(*loaded, spelling)) << spelling;
      }
    }
    EXPECT_EQ(loaded->IndexOf("key3"), std::optional<size_t>(3));
    EXPECT_EQ(loaded->entries()[3].key, "Key3");
    EXPECT_EQ(loaded->entries()[3].value, "v3");
    loaded->SetValue(3, "first");
    loaded->SetValue(3, "second, longer than a short string's room");
    loaded->SetValue(kLoaded, "set on an added one");
    loaded->SetValue(kLoaded, "set again");
    section = std::make_unique<TIniSection>(*loaded);
  }
  EXPECT_EQ(section->entries()[3].value, "second, longer than a short string's room");
  EXPECT_EQ(section->entries()[4].value, "v4");
  EXPECT_EQ(section->entries()[kLoaded].key, "KEY0");
  EXPECT_EQ(section->entries()[kLoaded].value, "set again");
  EXPECT_EQ(section->IndexOf("key1"), std::optional<size_t>(1));
  EXPECT_EQ(section->entries().back().key, "key499");
}

}  // namespace
}  // namespace installer
