/*
 * Arranges test trees on the real disk and reads them back as plain values that a test can
 * compare. The writers build on one another: a copy goes through the write with a mode, which goes
 * through the plain write. Making directories works through a file system interface, so one
 * routine serves both the disk and a file system in memory. Nothing is kept between calls.
 */
#include "support/files.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "platform/posix_file_system.h"

namespace test_support {

void WriteFile(const std::string& path, const std::string& content) {
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  std::error_code error;
  // An error here is dropped because the stream then fails to open, and the check at the end
  // throws.
  if (!parent.empty()) std::filesystem::create_directories(parent, error);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  // Closing flushes the buffer, so a late write error still shows in the check below.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path);
}

void WriteFileWithMode(const std::string& path, const std::string& content, unsigned mode) {
  WriteFile(path, content);
  if (chmod(path.c_str(), mode) != 0) throw std::runtime_error("cannot set the mode of " + path);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool FileExists(const std::string& path) {
  struct stat info;
  // lstat does not follow links, so a dangling link counts as existing.
  return lstat(path.c_str(), &info) == 0;
}

void MakeDirs(platform::FileSystem& fs, const std::string& path) {
  if (path.empty()) return;
  // Starting at 1 skips the root slash: "/a/b" makes "/a" here and "/a/b" below, while "/a/b/"
  // makes both here.
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    fs.MakeDir(path.substr(0, slash));
  }
  if (path.back() != '/') fs.MakeDir(path);
  platform::DirEntry entry;
  if (!fs.Stat(path, &entry) || !entry.is_directory()) {
    throw std::runtime_error("cannot make the directory " + path);
  }
}

void MakeDirs(const std::string& path) {
  platform::PosixFileSystem disk;
  MakeDirs(disk, path);
}

std::vector<std::string> ListDir(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

void CopyFileWithMode(const std::string& from, const std::string& to) {
  struct stat info;
  if (stat(from.c_str(), &info) != 0) throw std::runtime_error("cannot stat " + from);
  std::error_code error;
  // Removed first so that a link at `to` is replaced, not written through; `from` must therefore
  // be another file.
  std::filesystem::remove(to, error);
  WriteFileWithMode(to, ReadFile(from), info.st_mode & 07777);
}

bool WaitForFile(const std::string& path, int timeout_seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  while (!FileExists(path)) {
    // Checked after the look at the file, so a timeout of 0 still looks once.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

std::map<std::string, std::string> TreeSnapshot(const std::string& dir) {
  std::map<std::string, std::string> snapshot;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    struct stat info;
    const std::string path = entry.path().string();
    if (lstat(path.c_str(), &info) != 0) throw std::runtime_error("cannot stat " + path);
    const long long mtime =
        static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
    std::string state = std::to_string(info.st_mode) + " " + std::to_string(mtime);
    // Only regular files are read: opening a FIFO could block.
    if (S_ISREG(info.st_mode)) state += " " + ReadFile(path);
    snapshot[path.substr(dir.size())] = state;
  }
  return snapshot;
}

}  // namespace test_support
