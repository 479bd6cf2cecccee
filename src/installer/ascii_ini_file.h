// A text ini file held in memory: read whole when the object is made, looked
// up and changed in memory, written back whole (see ini_text.h for the layout)
// when it was changed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "installer/ini_sections.h"
#include "platform/file_system.h"
#include "platform/tree_walker.h"

namespace installer {

enum class IniAccess {
  kReadWrite,  // opened for reading and writing: a read-only file is refused
  kReadOnly,   // opened for reading only, and never written back
  // Opened as for kReadWrite, so the same files are refused, but a missing
  // file is not made and nothing is ever written back: a dry run.
  kTrial,
};

class TAsciiIniFile {
 public:
  // Loads `file_name`; an empty name gives an empty object that is never
  // written. A file that does not exist gives an empty object when it could be
  // made (a later write-back creates it; nothing is left behind now). Throws
  // EIniFileError "Cannot open ini-file." (with the file's name and the
  // system's reason) when the file exists but cannot be opened, or does not
  // exist and cannot be made. A read-only or trial object does not try to
  // make a missing file.
  TAsciiIniFile(platform::FileSystem& file_system, std::string file_name,
                IniAccess access = IniAccess::kReadWrite);
  // Loads a file that a tree walk opened for reading and writing; it is
  // written back through the same handle (never for kTrial). `file_name`
  // names it. Throws EIniFileError "Cannot open ini-file." when it cannot be
  // read.
  TAsciiIniFile(platform::WalkFile& file, std::string file_name,
                IniAccess access = IniAccess::kReadWrite);
  // Writes the file back if it was changed; a failing write is ignored.
  ~TAsciiIniFile();

  TAsciiIniFile(const TAsciiIniFile&) = delete;
  TAsciiIniFile& operator=(const TAsciiIniFile&) = delete;

  // The value of the first matching entry (also when empty), else `default_value`.
  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view default_value);
  // The first character of the value read; `default_value` when the entry is
  // missing or its value is empty.
  char ReadChar(std::string_view section, std::string_view key, char default_value);
  // The value as a decimal number, else `default_value`.
  int32_t ReadInteger(std::string_view section, std::string_view key, int32_t default_value);
  // True for "True", false for "False" (letter case ignored), else `default_value`.
  bool ReadBool(std::string_view section, std::string_view key, bool default_value);
  // Appends the keys of the section in order.
  void ReadSection(std::string_view section, std::vector<std::string>* keys);
  // Appends "key=value" for every entry of the section in order. The list is
  // not cleared; a missing section leaves it unchanged.
  void ReadSectionValues(std::string_view section, std::vector<std::string>* list);

  // Marks the file changed (always). The first entry whose key matches gets
  // the value; without one, the key and value are appended at the end of the
  // section, which is appended to the file if missing.
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, int32_t value);
  void WriteBool(std::string_view section, std::string_view key, bool value);
  // Removes the first entry whose key matches and marks the file changed;
  // does nothing when there is none.
  void DeleteKey(std::string_view section, std::string_view key);
  // Removes the section with all its entries and marks the file changed;
  // does nothing when there is none.
  void EraseSection(std::string_view section);

  // Writes the file back now if it was changed; the file is replaced as a
  // whole, so a failure leaves it as it was. A file of a walk is staged in
  // the walker's batch (WalkFile::StageReplace): it gets its new contents at
  // the walker's next commit. True when nothing had to be
  // written or the write succeeded (the object is then unchanged); on false,
  // write_error() tells the system's reason.
  bool WriteBack();
  const std::string& write_error() const { return write_error_; }
  // Forgets that the object was changed, so that nothing is written back.
  void DiscardChanges() { changed_ = false; }

  // The file as it would be written back now.
  std::string Text() const;
  // The bytes read when the object was made; empty when there was no file.
  const std::string& loaded_text() const;

  const std::string& file_name() const { return file_name_; }
  bool changed() const { return changed_; }
  const IniSectionList& sections() const { return sections_; }

 private:
  // Raises EIniFileError with `message`, naming the file and `reason`.
  [[noreturn]] void Error(const std::string& message, const std::string& reason) const;
  void Load();
  // The section of that name made current; null (and the current section
  // kept) when there is none.
  TIniSection* SelectForLookup(std::string_view name);
  // The same, appending a new empty section when there is none.
  TIniSection* SelectForChange(std::string_view name);
  void MakeCurrent(std::string_view name, TIniSection* section);

  // Exactly one of the two is set: the file is reached by its name, or
  // through the handle of a walk.
  platform::FileSystem* file_system_ = nullptr;
  platform::WalkFile* walk_file_ = nullptr;
  std::string file_name_;
  IniAccess access_;
  // Shared with the sections, whose loaded entries point into it; null when
  // there was no file.
  std::shared_ptr<const std::string> loaded_text_;
  IniSectionList sections_;
  std::string current_section_name_;
  TIniSection* current_section_ = nullptr;
  bool changed_ = false;
  std::string true_text_ = "True";
  std::string false_text_ = "False";
  std::string write_error_;
};

}  // namespace installer
