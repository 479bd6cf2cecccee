// The in-memory form of an ini file: an ordered list of sections, each an
// ordered list of entries.
//
// A loaded file keeps its text as one shared buffer; entries are positions in
// it, and only a key or value given later (Add, SetValue) is held as a string
// of its own. That keeps the load to a few allocations a section.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "installer/ini_name.h"

namespace installer {

// The entries of one section in file order. Keys need not be unique; lookups
// find the first entry whose key matches (see SameIniName).
class TIniSection {
 public:
  // One entry as seen from outside; the views stay valid until the section
  // is changed or destroyed.
  struct Entry {
    std::string_view key;
    std::string_view value;
  };

 private:
  // Where the bytes of a key or value are: `size` bytes of the loaded text at
  // `at`, or, with kOwned set in `at`, the string *owned_[at & ~kOwned].
  struct Bytes {
    uint32_t at;
    uint32_t size;
  };
  struct Stored {
    Bytes key;
    Bytes value;
  };

 public:
  // The entries in order, as a sequence of Entry values.
  class Entries {
   public:
    class Iterator {
     public:
      using iterator_category = std::input_iterator_tag;
      using value_type = Entry;
      using difference_type = std::ptrdiff_t;
      using pointer = void;
      using reference = Entry;

      Iterator(const TIniSection* section, size_t index) : section_(section), index_(index) {}
      Entry operator*() const { return section_->EntryAt(index_); }
      Iterator& operator++() {
        ++index_;
        return *this;
      }
      Iterator operator++(int) {
        Iterator before = *this;
        ++index_;
        return before;
      }
      bool operator==(const Iterator& other) const { return index_ == other.index_; }

     private:
      const TIniSection* section_;
      size_t index_;
    };

    explicit Entries(const TIniSection* section) : section_(section) {}
    size_t size() const { return section_->stored_.size(); }
    bool empty() const { return section_->stored_.empty(); }
    Entry operator[](size_t index) const { return section_->EntryAt(index); }
    Entry front() const { return section_->EntryAt(0); }
    Entry back() const { return section_->EntryAt(size() - 1); }
    Iterator begin() const { return Iterator(section_, 0); }
    Iterator end() const { return Iterator(section_, size()); }

   private:
    const TIniSection* section_;
  };

  TIniSection() = default;
  // Entries added by AddLoaded point into `text`, which the section keeps.
  explicit TIniSection(std::shared_ptr<const std::string> text) : text_(std::move(text)) {}
  TIniSection(const TIniSection& other);
  TIniSection& operator=(const TIniSection& other);
  TIniSection(TIniSection&&) = default;
  TIniSection& operator=(TIniSection&&) = default;
  ~TIniSection() = default;

  std::optional<size_t> IndexOf(std::string_view key) const;
  void Add(std::string key, std::string value);
  void SetValue(size_t index, std::string value);
  void Delete(size_t index);

  Entries entries() const { return Entries(this); }

  // For the load: an entry whose key and value lie in the loaded text.
  void AddLoaded(std::string_view key, std::string_view value);
  // For the load: room for `count` entries in all.
  void Reserve(size_t count) { stored_.reserve(count); }

  // Positions in the loaded text stop below this; longer text is held in
  // owned strings.
  static constexpr size_t kMaxLoadedText = 0x7fffffff;

 private:
  static constexpr uint32_t kOwned = 0x80000000u;

  Entry EntryAt(size_t index) const {
    const Stored& stored = stored_[index];
    return Entry{View(stored.key), View(stored.value)};
  }
  std::string_view View(Bytes bytes) const {
    if ((bytes.at & kOwned) != 0) return *owned_[bytes.at & ~kOwned];
    return std::string_view(text_->data() + bytes.at, bytes.size);
  }
  Bytes Own(std::string text);
  Bytes InText(std::string_view part) const;

  std::shared_ptr<const std::string> text_;  // the loaded text, or null
  std::vector<Stored> stored_;
  // Keys and values given after the load, each on the heap so that it never
  // moves (an empty deque would cost an allocation in every section).
  std::vector<std::unique_ptr<std::string>> owned_;
  IniNameIndex index_;  // of the keys
};

// The sections of a file in file order; names are unique under SameIniName
// and keep the letter case of their first occurrence. The sections live on the
// heap, so a pointer to one stays valid while other sections are appended.
class IniSectionList {
 public:
  struct Item {
    std::string name;
    std::unique_ptr<TIniSection> section;
  };

  IniSectionList() = default;
  // An empty list whose sections made by FindOrAppend keep `text`, the loaded
  // text that their loaded entries point into.
  explicit IniSectionList(std::shared_ptr<const std::string> text) : text_(std::move(text)) {}

  // The section of that name, or null.
  TIniSection* Find(std::string_view name) const;
  // The section of that name, appended as a new empty section if missing.
  TIniSection* FindOrAppend(std::string_view name);
  // Removes the section of that name; false when there is none.
  bool Erase(std::string_view name);

  const std::vector<Item>& items() const { return items_; }
  // The loaded text, or null.
  const std::shared_ptr<const std::string>& text() const { return text_; }

 private:
  std::optional<size_t> PositionOf(std::string_view name) const;

  std::shared_ptr<const std::string> text_;
  std::vector<Item> items_;
  IniNameIndex index_;  // of the names
};

}  // namespace installer
