// Runs the real kprinstaller on a tree in a temporary folder and records what
// a file looked like, so a test can tell an untouched file from a rewritten one.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "support/pty_run.h"
#include "support/temp_dir.h"

namespace installer_test {

// The texts of the dialogue.
inline constexpr const char kBanner[] = "QXOrvel KPR Installer";
inline constexpr const char kInstallPrompt[] =
    "Enter the path to your QXOrvel installation (e.g. c:\\QXOrvel) : ";
inline constexpr const char kSamplesPrompt[] =
    "where are the samples installed (e.g. c:\\QXOrvel\\Samples) : ";
inline constexpr const char kClosingPrompt[] = "Press [RETURN] to end program";

// A settings file with both sections, and a project file before and after the
// update with those settings.
inline constexpr const char kSettings[] =
    "; IDE settings\r\n"
    "[Standard Directories]\r\n"
    "Library = /q/lib\r\n"
    "Units=/q/units\r\n"
    "\r\n"
    "[Win32 Standard Directories]\r\n"
    "Library=/q/w32lib\r\n";
inline constexpr const char kProject[] =
    "; sample project\r\n"
    "[Directories OS/2]\r\n"
    "Library = D:\\Old\\LIB\r\n"
    "LastEditDir=D:\\Old\\SRC\r\n"
    "\r\n"
    "[Options]\r\n"
    "Debug=1\r\n";
inline constexpr const char kUpdatedProject[] =
    "[Directories OS/2]\r\n"
    "\r\n"
    "Library=/q/lib\r\n"
    "Units=/q/units\r\n"
    "\r\n"
    "[Options]\r\n"
    "\r\n"
    "Debug=1\r\n"
    "\r\n"
    "[Directories Win32]\r\n"
    "\r\n"
    "Library=/q/w32lib\r\n"
    "\r\n";

// What identifies one state of a file: a rewrite gives a new inode (the file
// is replaced as a whole) and a new modification time.
struct FileState {
  std::string content;
  ino_t inode = 0;
  long long mtime_ns = 0;
  unsigned mode = 0;

  bool operator==(const FileState&) const = default;
};

// Throws std::runtime_error when the file cannot be read.
FileState StateOf(const std::string& path);

// Every entry below `root` (not following links) by its path relative to
// `root`: directories with their inode, modification time and mode (so a
// temporary file made and removed in one shows), files as StateOf gives
// them, links with their target as content.
std::map<std::string, FileState> TreeState(const std::string& root);

// The files below `root` by their relative paths, with their contents.
std::map<std::string, std::string> TreeContents(const std::string& root);

// The names in a directory, sorted.
std::vector<std::string> Names(const std::string& dir);

// `args` follow the program name.
test_support::PipedResult RunPiped(const std::string& input,
                                   const test_support::PipedOptions& options = {},
                                   const std::vector<std::string>& args = {});
test_support::PtyResult RunOnPty(const std::string& input, const test_support::PtyOptions& options,
                                 const std::map<std::string, std::string>& extra_env = {},
                                 const std::vector<std::string>& args = {});

}  // namespace installer_test
