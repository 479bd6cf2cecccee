// The in-memory form of an ini file: an ordered list of sections, each an
// ordered list of entries.
#pragma once

#include <cstddef>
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
  struct Entry {
    std::string key;
    std::string value;
  };

  std::optional<size_t> IndexOf(std::string_view key) const;
  void Add(std::string key, std::string value);
  void SetValue(size_t index, std::string value);
  void Delete(size_t index);

  const std::vector<Entry>& entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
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

  // The section of that name, or null.
  TIniSection* Find(std::string_view name) const;
  // The section of that name, appended as a new empty section if missing.
  TIniSection* FindOrAppend(std::string_view name);
  // Removes the section of that name; false when there is none.
  bool Erase(std::string_view name);

  const std::vector<Item>& items() const { return items_; }

 private:
  std::optional<size_t> PositionOf(std::string_view name) const;

  std::vector<Item> items_;
  IniNameIndex index_;  // of the names
};

}  // namespace installer
