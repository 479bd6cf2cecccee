#include "installer/ini_sections.h"

#include <utility>

namespace installer {

std::optional<size_t> TIniSection::IndexOf(std::string_view key) const {
  return index_.Find(key, entries_.size(),
                     [this](size_t i) -> std::string_view { return entries_[i].key; });
}

void TIniSection::Add(std::string key, std::string value) {
  entries_.push_back(Entry{std::move(key), std::move(value)});
  index_.Appended(entries_.back().key, entries_.size() - 1);
}

void TIniSection::SetValue(size_t index, std::string value) {
  entries_.at(index).value = std::move(value);
}

void TIniSection::Delete(size_t index) {
  if (index >= entries_.size()) return;
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
  index_.Invalidate();
}

std::optional<size_t> IniSectionList::PositionOf(std::string_view name) const {
  return index_.Find(name, items_.size(),
                     [this](size_t i) -> std::string_view { return items_[i].name; });
}

TIniSection* IniSectionList::Find(std::string_view name) const {
  const std::optional<size_t> position = PositionOf(name);
  return position ? items_[*position].section.get() : nullptr;
}

TIniSection* IniSectionList::FindOrAppend(std::string_view name) {
  if (TIniSection* section = Find(name)) return section;
  items_.push_back(Item{std::string(name), std::make_unique<TIniSection>()});
  index_.Appended(items_.back().name, items_.size() - 1);
  return items_.back().section.get();
}

bool IniSectionList::Erase(std::string_view name) {
  const std::optional<size_t> position = PositionOf(name);
  if (!position) return false;
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(*position));
  index_.Invalidate();
  return true;
}

}  // namespace installer
