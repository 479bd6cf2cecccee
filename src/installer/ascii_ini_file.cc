/*
 * Keeps an INI file in memory as parsed sections, answers reads from them and writes the whole
 * text back when something changed. The content comes either from a named file in a file system or
 * from an already opened walk file, and write-back goes the same way. Reads and writes find their
 * section through a one-entry cache of the section last used, so runs of calls on one section skip
 * the search. Changes only set a flag; the file is replaced by WriteBack, at the latest in the
 * destructor.
 */
#include "installer/ascii_ini_file.h"

#include <charconv>
#include <utility>

#include "installer/ini_file_error.h"
#include "installer/ini_name.h"
#include "installer/ini_text.h"

namespace installer {

TAsciiIniFile::TAsciiIniFile(platform::FileSystem& file_system, std::string file_name,
                             IniAccess access)
    : file_system_(&file_system), file_name_(std::move(file_name)), access_(access) {
  // Without a name the object lives in memory only: nothing is loaded here, and WriteBack never
  // writes.
  if (!file_name_.empty()) Load();
}

TAsciiIniFile::TAsciiIniFile(platform::WalkFile& file, std::string file_name, IniAccess access)
    : walk_file_(&file), file_name_(std::move(file_name)), access_(access) {
  std::string text;
  // Error throws, so the parsing below runs only on text that was read.
  if (!walk_file_->Read(&text)) Error(kCannotOpenIniFile, walk_file_->LastError());
  loaded_text_ = std::make_shared<const std::string>(std::move(text));
  sections_ = ParseIniText(loaded_text_);
}

TAsciiIniFile::~TAsciiIniFile() {
  // A destructor must not throw; a file that cannot be written stays as it was.
  try {
    // A false result is dropped here, and write_error_ goes with the object; a failure can be
    // noticed only by a WriteBack before this point.
    WriteBack();
  } catch (...) {
  }
}

void TAsciiIniFile::Error(const std::string& message, const std::string& reason) const {
  throw EIniFileError(message, file_name_, reason);
}

void TAsciiIniFile::Load() {
  const bool for_writing = access_ != IniAccess::kReadOnly;
  std::string text;
  if (!file_system_->ReadFile(file_name_, for_writing, &text)) {
    const std::string reason = file_system_->LastError();
    // A file that exists but cannot be read is an error, while a missing one counts as an empty
    // INI file.
    if (file_system_->Exists(file_name_)) Error(kCannotOpenIniFile, reason);
    if (access_ == IniAccess::kReadWrite) {
      // Make sure a later write-back can create the file, without leaving one now.
      if (!file_system_->WriteFile(file_name_, "") || !file_system_->DeleteFile(file_name_)) {
        Error(kCannotOpenIniFile, file_system_->LastError());
      }
    }
    // The sections stay empty and loaded_text_ stays null, which loaded_text() turns into an empty
    // text.
    return;
  }
  loaded_text_ = std::make_shared<const std::string>(std::move(text));
  sections_ = ParseIniText(loaded_text_);
}

const std::string& TAsciiIniFile::loaded_text() const {
  // Static, because the function returns a reference that must outlive the call.
  static const std::string kNone;
  return loaded_text_ != nullptr ? *loaded_text_ : kNone;
}

std::string TAsciiIniFile::Text() const { return FormatIniText(sections_); }

bool TAsciiIniFile::WriteBack() {
  // With nothing to write the result is true; with changes that have no name or no write access to
  // go to, it is false.
  if (!changed_ || file_name_.empty() || access_ != IniAccess::kReadWrite) return !changed_;
  const std::string text = Text();
  const bool written = walk_file_ != nullptr ? walk_file_->StageReplace(text, file_name_)
                                             : file_system_->ReplaceFile(file_name_, text);
  if (!written) {
    // changed_ stays set after a failure, so the next call, or the destructor, tries again.
    write_error_ = walk_file_ != nullptr ? walk_file_->LastError() : file_system_->LastError();
    return false;
  }
  changed_ = false;
  return true;
}

void TAsciiIniFile::MakeCurrent(std::string_view name, TIniSection* section) {
  current_section_name_.assign(name);
  current_section_ = section;
}

// A miss leaves the current section as it was, so asking for an unknown section does not lose the
// cached one.
TIniSection* TAsciiIniFile::SelectForLookup(std::string_view name) {
  if (current_section_ != nullptr && SameIniName(current_section_name_, name)) {
    return current_section_;
  }
  TIniSection* section = sections_.Find(name);
  if (section != nullptr) MakeCurrent(name, section);
  return section;
}

TIniSection* TAsciiIniFile::SelectForChange(std::string_view name) {
  if (TIniSection* section = SelectForLookup(name)) return section;
  TIniSection* section = sections_.FindOrAppend(name);
  // The pointer is cached after the append and replaces the earlier one, so no pointer from before
  // the append stays in use here.
  MakeCurrent(name, section);
  return section;
}

std::string TAsciiIniFile::ReadString(std::string_view section, std::string_view key,
                                      std::string_view default_value) {
  if (const TIniSection* found = SelectForLookup(section)) {
    if (const auto index = found->IndexOf(key)) {
      return std::string(found->entries()[*index].value);
    }
  }
  return std::string(default_value);
}

char TAsciiIniFile::ReadChar(std::string_view section, std::string_view key, char default_value) {
  // A missing key comes back as the default character itself; the check below covers a key whose
  // value is empty.
  const std::string value = ReadString(section, key, std::string_view(&default_value, 1));
  return value.empty() ? default_value : value[0];
}

int32_t TAsciiIniFile::ReadInteger(std::string_view section, std::string_view key,
                                   int32_t default_value) {
  // The empty default makes a missing key and an empty value take the same way out, to
  // default_value.
  const std::string text = ReadString(section, key, "");
  std::string_view digits = text;
  const bool plus_sign = !digits.empty() && digits[0] == '+';
  if (plus_sign) digits.remove_prefix(1);
  // from_chars takes a minus but no plus, so the plus is removed by hand; without this test "+-5"
  // would then be read as -5.
  if (digits.empty() || (plus_sign && digits[0] == '-')) return default_value;
  int32_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The whole text must be a number in range: "12x" stops early and "2147483648" overflows, and
  // both give the default.
  if (error != std::errc() || end != digits.data() + digits.size()) return default_value;
  return value;
}

bool TAsciiIniFile::ReadBool(std::string_view section, std::string_view key, bool default_value) {
  const std::string text = ReadString(section, key, "");
  // A value that matches neither text gives the default, even if it is a number.
  if (SameIniName(text, true_text_)) return true;
  if (SameIniName(text, false_text_)) return false;
  return default_value;
}

void TAsciiIniFile::ReadSection(std::string_view section, std::vector<std::string>* keys) {
  if (const TIniSection* found = SelectForLookup(section)) {
    // Keys are appended; what the caller's list already holds stays, also when the section is
    // unknown.
    for (const TIniSection::Entry& entry : found->entries()) keys->emplace_back(entry.key);
  }
}

void TAsciiIniFile::ReadSectionValues(std::string_view section, std::vector<std::string>* list) {
  if (const TIniSection* found = SelectForLookup(section)) {
    for (const TIniSection::Entry& entry : found->entries()) {
      std::string line;
      // The 1 is for the equals sign: key "Lang" with value "de" needs 4 + 1 + 2 = 7 characters.
      line.reserve(entry.key.size() + 1 + entry.value.size());
      line += entry.key;
      line += '=';
      line += entry.value;
      list->push_back(std::move(line));
    }
  }
}

void TAsciiIniFile::WriteString(std::string_view section, std::string_view key,
                                std::string_view value) {
  // Set without comparing values, so writing the same value again still causes a write-back.
  changed_ = true;
  TIniSection* target = SelectForChange(section);
  // An existing key is changed in place and keeps its position; a new one is added to the section.
  if (const auto index = target->IndexOf(key)) {
    target->SetValue(*index, std::string(value));
  } else {
    target->Add(std::string(key), std::string(value));
  }
}

void TAsciiIniFile::WriteInteger(std::string_view section, std::string_view key, int32_t value) {
  WriteString(section, key, std::to_string(value));
}

void TAsciiIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? true_text_ : false_text_);
}

void TAsciiIniFile::DeleteKey(std::string_view section, std::string_view key) {
  TIniSection* found = SelectForLookup(section);
  // Deleting something that is not there leaves changed_ alone, so it causes no write-back.
  if (found == nullptr) return;
  const auto index = found->IndexOf(key);
  if (!index) return;
  found->Delete(*index);
  changed_ = true;
}

void TAsciiIniFile::EraseSection(std::string_view section) {
  if (sections_.Find(section) == nullptr) return;
  // The cache must be cleared before the erase, or the next lookup of this name would return a
  // pointer to the erased section.
  if (current_section_ == sections_.Find(section)) MakeCurrent("", nullptr);
  sections_.Erase(section);
  changed_ = true;
}

}  // namespace installer
