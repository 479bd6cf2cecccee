// Small file helpers for arranging and checking test trees.
#pragma once

#include <string>

namespace test_support {

// Writes `content` to `path`, replacing it; creates missing parent
// directories. Throws std::runtime_error on failure.
void WriteFile(const std::string& path, const std::string& content);

// WriteFile, then gives the file the permission bits `mode`.
void WriteFileWithMode(const std::string& path, const std::string& content, unsigned mode);

// The whole content of `path`; throws std::runtime_error when it cannot be read.
std::string ReadFile(const std::string& path);

bool FileExists(const std::string& path);  // lstat succeeds

// Copies the bytes and the permission bits (exec bit included) of `from` to
// `to`, replacing `to`. Throws std::runtime_error on failure.
void CopyFileWithMode(const std::string& from, const std::string& to);

}  // namespace test_support
