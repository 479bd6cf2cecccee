// The text form of an ini file, as read and as written back. Pure functions
// from bytes to sections and back; no file is touched here.
//
// As read: lines end at CR LF, LF or CR; a Ctrl-Z byte ends the text. Empty
// lines are skipped. A line starting with "[" is a section header whose name
// runs to the first "]" (or to the end of the line). A line starting with "#",
// "%" or ";" is a comment. Every other line is an entry: key before the first
// "=", value after it, both stripped of bytes 0 to 32 at either end. Lines are
// kept whole whatever their length.
//
// As written: per section, "[name]" and an empty line unless the name is
// empty, then "key=value" per entry, then an empty line; every line ends with
// CR LF.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "installer/ini_sections.h"

namespace installer {

// Copies the text once; the entries point into the copy.
IniSectionList ParseIniText(std::string_view text);
// The same without the copy: the sections keep `text` and point into it.
IniSectionList ParseIniText(std::shared_ptr<const std::string> text);

std::string FormatIniText(const IniSectionList& sections);

// Bytes 0 to 32 removed from both ends.
std::string_view StripIniBlanks(std::string_view text);

}  // namespace installer
