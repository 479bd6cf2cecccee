#include "installer_run.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <stdexcept>

#include "support/files.h"
#include "support/test_paths.h"

namespace installer_test {

FileState StateOf(const std::string& path) {
  FileState state;
  state.content = test_support::ReadFile(path);
  struct stat info;
  if (stat(path.c_str(), &info) != 0) throw std::runtime_error("cannot stat " + path);
  state.inode = info.st_ino;
  state.mtime_ns =
      static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
  state.mode = info.st_mode & 07777;
  return state;
}

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  DIR* stream = opendir(dir.c_str());
  if (stream == nullptr) throw std::runtime_error("cannot list " + dir);
  while (const dirent* entry = readdir(stream)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(stream);
  std::sort(names.begin(), names.end());
  return names;
}

test_support::PipedResult RunPiped(const std::string& input,
                                   const test_support::PipedOptions& options) {
  return test_support::RunPiped({test_support::kKprinstallerPath}, input, {}, "", options);
}

test_support::PtyResult RunOnPty(const std::string& input, const test_support::PtyOptions& options,
                                 const std::map<std::string, std::string>& extra_env) {
  return test_support::RunOnPty({test_support::kKprinstallerPath}, input, extra_env, "", options);
}

}  // namespace installer_test
