#include "installer/ini_sections.h"

#include <utility>

#include "installer/ini_name.h"

namespace installer {

std::optional<size_t> TIniSection::IndexOf(std::string_view key) const {
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (SameIniName(entries_[i].key, key)) return i;
  }
  return std::nullopt;
}

void TIniSection::Add(std::string key, std::string value) {
  entries_.push_back(Entry{std::move(key), std::move(value)});
}

void TIniSection::SetValue(size_t index, std::string value) {
  entries_.at(index).value = std::move(value);
}

void TIniSection::Delete(size_t index) {
  if (index >= entries_.size()) return;
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
}

TIniSection* IniSectionList::Find(std::string_view name) const {
  for (const Item& item : items_) {
    if (SameIniName(item.name, name)) return item.section.get();
  }
  return nullptr;
}

TIniSection* IniSectionList::FindOrAppend(std::string_view name) {
  if (TIniSection* section = Find(name)) return section;
  items_.push_back(Item{std::string(name), std::make_unique<TIniSection>()});
  return items_.back().section.get();
}

bool IniSectionList::Erase(std::string_view name) {
  for (auto it = items_.begin(); it != items_.end(); ++it) {
    if (SameIniName(it->name, name)) {
      items_.erase(it);
      return true;
    }
  }
  return false;
}

}  // namespace installer
