/*
 * Helpers that prepare an end-to-end build in a temporary folder and read back what it left. Some
 * locate the inputs: fpc, the libraries and the sample folders. The others copy trees, list output
 * folders and take build logs apart. They share no state, so they can be called in any order.
 */
#include "sample_tree.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "plugin_paths.h"
#include "support/files.h"

namespace sample_build_test {

namespace fs = std::filesystem;

bool FpcOnPath() {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path != nullptr ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    // An empty entry, as in "/a::/b", means the current directory, so it is tried as "./fpc".
    const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/fpc";
    if (access(candidate.c_str(), X_OK) == 0) return true;
  }
  return false;
}

std::vector<test_support::ProgramFile> RealLibraries() {
  return {{QXKPD10_PATH, "QXKPD10.DLL"},
          {QXRCD10_PATH, "QXRCD10.DLL"},
          {KPDLL25_PATH, "KPDLL25.DLL"},
          {KPDLL30_PATH, "KPDLL30.DLL"}};
}

void CopyTree(const std::string& from, const std::string& to) {
  // Files found only in `to` stay. With no error_code passed, a failed copy throws.
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

std::string SampleTreeDir() { return std::string(QX_SAMPLES_DIR) + "/tree"; }
std::string ErrorOverlayDir() { return std::string(QX_SAMPLES_DIR) + "/tree-error"; }

std::string ExpectedErrorLine() {
  std::string line = test_support::ReadFile(std::string(QX_SAMPLES_DIR) + "/tree-error.expected");
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

std::vector<std::string> NamesInCapitals(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code error;
  // With `error` passed, a folder that cannot be opened gives an empty list instead of an
  // exception.
  for (const fs::directory_entry& entry : fs::directory_iterator(dir, error)) {
    std::string name = entry.path().filename().string();
    // The unsigned char parameter matters: toupper is undefined for negative char values.
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char ch) { return std::toupper(ch); });
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::map<std::string, std::string> FilesIn(const std::string& dir) {
  std::map<std::string, std::string> files;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir, error)) {
    if (entry.is_regular_file()) {
      files[entry.path().filename().string()] = test_support::ReadFile(entry.path().string());
    }
  }
  return files;
}

bool IsElfFile(const std::string& path) {
  if (!test_support::FileExists(path)) return false;
  // rfind from position 0 can match only at the start. The literal is split because "E" would
  // otherwise be read as another hex digit of \x7f.
  return test_support::ReadFile(path).rfind(
             "\x7f"
             "ELF",
             0) == 0;
}

std::vector<std::string> LogTexts(const std::string& log) {
  std::vector<std::string> texts;
  std::size_t start = 0;
  // Text after the last CR LF is not a finished record and is dropped.
  for (std::size_t end; (end = log.find("\r\n", start)) != std::string::npos; start = end + 2) {
    const std::string record = log.substr(start, end - start);
    const std::size_t colon = record.find(": ");
    // Only the first ": " separates, so "T: Error: x" gives "Error: x".
    texts.push_back(colon == std::string::npos ? record : record.substr(colon + 2));
  }
  return texts;
}

bool LogHasRecord(const std::string& log, const std::string& text) {
  const std::string record = ": " + text + "\r\n";
  for (std::size_t at = log.find(record); at != std::string::npos; at = log.find(record, at + 1)) {
    // The time stamp before it holds no ": ", and the record starts a line.
    const std::size_t line_start = log.rfind('\n', at);
    const std::size_t stamp_start = line_start == std::string::npos ? 0 : line_start + 1;
    // Looking for "x" in "T: Error: x" is refused here, as "T: Error" already holds a separator;
    // the search then moves on.
    if (log.substr(stamp_start, at - stamp_start).find(": ") == std::string::npos) return true;
  }
  return false;
}

}  // namespace sample_build_test
