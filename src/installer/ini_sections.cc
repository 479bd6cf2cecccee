/*
 * Keeps the sections of an ini file in order, and in each its entries in order. A key or value is
 * stored as an offset and size in the loaded text or, marked with kOwned, as the number of a
 * string the section owns. Names are found through an index, which is told of each appended name
 * and invalidated when a removal moves positions.
 */
#include "installer/ini_sections.h"

#include <utility>

namespace installer {

TIniSection::TIniSection(const TIniSection& other)
    : text_(other.text_), stored_(other.stored_), index_(other.index_) {
  // The strings are copied in the same order, so the numbers in the copied entries stay right.
  owned_.reserve(other.owned_.size());
  for (const auto& owned : other.owned_) owned_.push_back(std::make_unique<std::string>(*owned));
}

TIniSection& TIniSection::operator=(const TIniSection& other) {
  if (this != &other) *this = TIniSection(other);
  return *this;
}

TIniSection::Bytes TIniSection::Own(std::string text) {
  owned_.push_back(std::make_unique<std::string>(std::move(text)));
  return Bytes{static_cast<uint32_t>(owned_.size() - 1) | kOwned, 0};  // the string has the size
}

TIniSection::Bytes TIniSection::InText(std::string_view part) const {
  return Bytes{static_cast<uint32_t>(part.data() - text_->data()),
               static_cast<uint32_t>(part.size())};
}

std::optional<size_t> TIniSection::IndexOf(std::string_view key) const {
  return index_.Find(key, stored_.size(),
                     [this](size_t i) -> std::string_view { return View(stored_[i].key); });
}

void TIniSection::Add(std::string key, std::string value) {
  const Bytes key_bytes = Own(std::move(key));
  const Bytes value_bytes = Own(std::move(value));
  stored_.push_back(Stored{key_bytes, value_bytes});
  index_.Appended(View(key_bytes), stored_.size() - 1);
}

void TIniSection::AddLoaded(std::string_view key, std::string_view value) {
  // Offsets are kept in 32 bits together with the kOwned mark, so entries of a text over the limit
  // are copied instead.
  if (text_ == nullptr || text_->size() > kMaxLoadedText) {
    Add(std::string(key), std::string(value));
    return;
  }
  stored_.push_back(Stored{InText(key), InText(value)});
  index_.Appended(key, stored_.size() - 1);
}

void TIniSection::SetValue(size_t index, std::string value) {
  // The reference stays good across Own, which adds to owned_ and not to stored_. An index out of
  // range throws.
  Bytes& bytes = stored_.at(index).value;
  if ((bytes.at & kOwned) != 0) {
    *owned_[bytes.at & ~kOwned] = std::move(value);  // set before: its string is reused
    return;
  }
  bytes = Own(std::move(value));
}

void TIniSection::Delete(size_t index) {
  if (index >= stored_.size()) return;
  // Strings of the entry stay in owned_: taking them out would shift the numbers other entries
  // use.
  stored_.erase(stored_.begin() + static_cast<std::ptrdiff_t>(index));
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
  // The section is held by pointer, so one handed out earlier stays valid when items_ grows.
  items_.push_back(Item{std::string(name), std::make_unique<TIniSection>(text_)});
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
