/*
 * Takes snapshots of files and folder trees and starts kprinstaller for the tests. A tree is
 * gathered by a recursive walk that uses lstat(), so links are recorded but not followed, while
 * the snapshot of a single file goes through a link to its target. The contents-only view is
 * filtered from the full tree snapshot. Both ways to run the program put its path before the
 * arguments and leave the rest to the runners in test_support. A folder that cannot be listed
 * throws std::runtime_error instead of passing for an empty one.
 */
#include "installer_run.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

#include "support/files.h"
#include "support/test_paths.h"

namespace installer_test {

namespace {

void TakeStat(const struct stat& info, FileState* state) {
  state->inode = info.st_ino;
  // Seconds and nanoseconds become one number, so two writes within the same second can still be
  // told apart: 5 s and 7 ns give 5000000007.
  state->mtime_ns =
      static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
  // Keeps the permission, setuid, setgid and sticky bits and drops the file type: 0100640 becomes
  // 0640.
  state->mode = info.st_mode & 07777;
}

void CollectTree(const std::string& root, const std::string& relative,
                 std::map<std::string, FileState>* states) {
  const std::string path = relative.empty() ? root : root + "/" + relative;
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) throw std::runtime_error("cannot stat " + path);
  FileState state;
  TakeStat(info, &state);
  if (S_ISLNK(info.st_mode)) {
    char target[4096];
    const ssize_t length = readlink(path.c_str(), target, sizeof target);
    if (length < 0) throw std::runtime_error("cannot read link " + path);
    // readlink() writes no terminating zero, so the length it returned marks the end of the
    // target.
    state.content.assign(target, static_cast<size_t>(length));
  } else if (S_ISREG(info.st_mode)) {
    state.content = test_support::ReadFile(path);
  }
  (*states)[relative.empty() ? "." : relative] = state;
  if (!S_ISDIR(info.st_mode)) return;
  for (const std::string& name : Names(path)) {
    CollectTree(root, relative.empty() ? name : relative + "/" + name, states);
  }
}

}  // namespace

FileState StateOf(const std::string& path) {
  FileState state;
  state.content = test_support::ReadFile(path);
  struct stat info;
  if (stat(path.c_str(), &info) != 0) throw std::runtime_error("cannot stat " + path);
  TakeStat(info, &state);
  return state;
}

std::map<std::string, FileState> TreeState(const std::string& root) {
  std::map<std::string, FileState> states;
  CollectTree(root, "", &states);
  return states;
}

std::map<std::string, std::string> TreeContents(const std::string& root) {
  std::map<std::string, std::string> contents;
  for (const auto& [path, state] : TreeState(root)) {
    struct stat info;
    // FileState holds no file type, so the entry is looked at again. This drops folders, links and
    // the root's own entry ".".
    if (lstat((root + "/" + path).c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
      contents[path] = state.content;
    }
  }
  return contents;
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
  // readdir() promises no order. Sorting compares bytes, so "B" comes before "a".
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

std::vector<std::string> CommandLine(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {test_support::kKprinstallerPath};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

}  // namespace

test_support::PipedResult RunPiped(const std::string& input,
                                   const test_support::PipedOptions& options,
                                   const std::vector<std::string>& args) {
  return test_support::RunPiped(CommandLine(args), input, {}, "", options);
}

test_support::PtyResult RunOnPty(const std::string& input, const test_support::PtyOptions& options,
                                 const std::map<std::string, std::string>& extra_env,
                                 const std::vector<std::string>& args) {
  return test_support::RunOnPty(CommandLine(args), input, extra_env, "", options);
}

}  // namespace installer_test
