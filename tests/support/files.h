// Small file helpers for arranging and checking test trees.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace test_support {

// Writes `content` to `path`, replacing it; creates missing parent
// directories. Throws std::runtime_error on failure.
void WriteFile(const std::string& path, const std::string& content);

// WriteFile, then gives the file the permission bits `mode`.
void WriteFileWithMode(const std::string& path, const std::string& content, unsigned mode);

// The whole content of `path`; throws std::runtime_error when it cannot be read.
std::string ReadFile(const std::string& path);

bool FileExists(const std::string& path);  // lstat succeeds

// Makes `path` and every missing directory above it through `fs`, so the
// names are resolved case-blind as the programs resolve them; a trailing "/"
// is allowed and an existing directory is no error. Throws std::runtime_error
// when `path` is no directory afterwards.
void MakeDirs(platform::FileSystem& fs, const std::string& path);
// The same on the real disk.
void MakeDirs(const std::string& path);

// The names in `dir`, sorted; hidden names included.
std::vector<std::string> ListDir(const std::string& dir);

// Copies the bytes and the permission bits (exec bit included) of `from` to
// `to`, replacing `to`. Throws std::runtime_error on failure.
void CopyFileWithMode(const std::string& from, const std::string& to);

// Waits until `path` exists, at most `timeout_seconds`; false when it did not
// appear in time.
bool WaitForFile(const std::string& path, int timeout_seconds = 60);

// Every entry below `dir`, by its name relative to `dir`: its type and
// modification time, and a file's contents. Two equal snapshots tell that
// nothing in the tree was made, removed or written meanwhile.
std::map<std::string, std::string> TreeSnapshot(const std::string& dir);

}  // namespace test_support
