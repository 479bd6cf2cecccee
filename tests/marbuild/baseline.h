// The fixed expectations of the marbuild end-to-end tests: the files in
// MARBUILD_EXPECTED_DIR (see expected/README.md) and literal data in the
// tests, both with "{ROOT}" and "{PROG}" in place of the temporary paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/plugin_record.h"

namespace marbuild_test {

// What the placeholders stand for in one run.
struct Placeholders {
  std::string root;  // the source root as given, with its final "/"
  std::string prog;  // the program directory, without a final "/"
};

std::string Substitute(std::string text, const Placeholders& values);
std::vector<std::string> Substitute(std::vector<std::string> lines, const Placeholders& values);

// The lines of a file of MARBUILD_EXPECTED_DIR as written, placeholders
// included; an empty line is a record of its own.
std::vector<std::string> Baseline(const std::string& file);

// A record of an expected log by its number (from 1, the line of the file) and
// its text, so that a test that cuts or extends a log there shows where.
struct Record {
  size_t number;
  std::string text;
};

// The records up to and including `last`; the test fails when record
// `last.number` does not read `last.text`.
std::vector<std::string> UpTo(const std::vector<std::string>& records, const Record& last);

// `records` with `lines` inserted right after `after`, checked as for UpTo.
std::vector<std::string> InsertAfter(std::vector<std::string> records, const Record& after,
                                     const std::vector<std::string>& lines);

// One field of a parameter block: a little-endian 32-bit number, or a
// NUL-terminated text.
struct BlockField {
  size_t offset = 0;
  std::string name;  // for the reader only
  std::optional<int32_t> number;
  std::string text;
};

// One call of a main entry with the fields its block must hold.
struct ExpectedCall {
  std::string library;  // "test_kpd", "test_rcd"
  std::string entry;    // "INVOKEKPC", "INVOKERES"
  std::vector<BlockField> fields;
};

// Calls in the format of the *.blocks files; `origin` names the text in errors.
// Throws std::runtime_error on a line that does not parse.
std::vector<ExpectedCall> ParseCalls(const std::string& text, const std::string& origin);
// The calls of a *.blocks file of MARBUILD_EXPECTED_DIR.
std::vector<ExpectedCall> BaselineCalls(const std::string& file);

// Checks a recorded main-entry call: its library and entry, each field, and
// that every other byte of the block is 0 apart from the callback address at
// offset 8, which the caller checks.
void ExpectCall(const test_support::PluginCall& call, const ExpectedCall& expected,
                const Placeholders& values);

// Compares two lists of records and names the first that differs, by its
// number from 1.
void ExpectRecords(const std::vector<std::string>& actual,
                   const std::vector<std::string>& expected);

// The first `count` elements of `items`; throws when there are fewer.
template <typename T>
std::vector<T> First(const std::vector<T>& items, size_t count) {
  if (count > items.size()) throw std::out_of_range("First: not that many items");
  return std::vector<T>(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(count));
}

// The lists joined in order.
template <typename T>
std::vector<T> Concat(std::initializer_list<std::vector<T>> parts) {
  std::vector<T> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

}  // namespace marbuild_test
