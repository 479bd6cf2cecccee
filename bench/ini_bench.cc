// Micro benchmarks of the ini layer: reading and writing back ini text, and
// finding sections and keys in large files.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "installer/ini_sections.h"
#include "installer/ini_text.h"
#include "large_ini_text.h"
#include "support/files.h"

namespace {

using installer::FormatIniText;
using installer::IniSectionList;
using installer::ParseIniText;
using installer::TIniSection;

// The file is read on the first call and kept for the rest of the run. The benchmarks below fetch
// the text before their timed loop, so the disk read is in no figure.
const std::string& TypicalProject() {
  static const std::string text = test_support::ReadFile(BENCH_TYPICAL_PROJECT);
  return text;
}

// Built on first use, so a run filtered to other benchmarks does not pay for the large text.
const std::string& LargeIniText() {
  static const std::string text = bench::MakeLargeIniText();
  return text;
}

// `bytes` is the size of one pass: 10 iterations over 2,000 bytes are reported as 20,000
// processed, while the counter stays at 2,000. Called after the timed loop, when the iteration
// count is final.
void SetTextBytes(benchmark::State& state, size_t bytes) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
  state.counters["bytes"] = static_cast<double>(bytes);
}

// The text arrives as a function and not as a string, because the captures below are registered
// during static initialization and would otherwise build it there.
void BM_ParseIniText(benchmark::State& state, const std::string& (*text)()) {
  const std::string& input = text();
  for (auto _ : state) {
    // The list lives for one iteration, so freeing it is timed along with the parse.
    IniSectionList sections = ParseIniText(input);
    benchmark::DoNotOptimize(sections);
  }
  SetTextBytes(state, input.size());
}
BENCHMARK_CAPTURE(BM_ParseIniText, typical_2kb, &TypicalProject);
BENCHMARK_CAPTURE(BM_ParseIniText, large_40mb, &LargeIniText)->Unit(benchmark::kMillisecond);

void BM_FormatIniText(benchmark::State& state, const std::string& (*text)()) {
  const IniSectionList sections = ParseIniText(text());
  // The rate counts the bytes produced, not those parsed. Each pass formats the same constant
  // list, so the size of the last output stands for all.
  size_t written = 0;
  for (auto _ : state) {
    std::string output = FormatIniText(sections);
    written = output.size();
    benchmark::DoNotOptimize(output);
  }
  SetTextBytes(state, written);
}
BENCHMARK_CAPTURE(BM_FormatIniText, typical_2kb, &TypicalProject);
BENCHMARK_CAPTURE(BM_FormatIniText, large_40mb, &LargeIniText)->Unit(benchmark::kMillisecond);

// A file of `count` sections "[Section N]" with one entry each.
std::string ManySectionsText(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    // A count of 2 gives "[Section 0]", "Key=0", "[Section 1]", "Key=1", each line ended by CR LF.
    text += "[Section " + std::to_string(i) + "]\r\nKey=" + std::to_string(i) + "\r\n";
  }
  return text;
}

// ManySections and LookupNames must agree on this number: it bounds the names that exist and is
// the offset of those that do not.
constexpr int kManySections = 100'000;

// Loading it is the lookup of every header against the sections before it.
void BM_ParseManySections(benchmark::State& state) {
  const std::string text = ManySectionsText(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    IniSectionList sections = ParseIniText(text);
    benchmark::DoNotOptimize(sections);
  }
  SetTextBytes(state, text.size());
}
BENCHMARK(BM_ParseManySections)->Arg(kManySections)->Unit(benchmark::kMillisecond);

// Parsed once and shared by the captures of BM_FindSection, which so search the same list.
const IniSectionList& ManySections() {
  static const IniSectionList sections = ParseIniText(ManySectionsText(kManySections));
  return sections;
}

enum class Spelling { kExact, kOtherCase, kMissing };

// Names of sections spread over the whole file, in a fixed random order.
std::vector<std::string> LookupNames(Spelling spelling) {
  // The seed is the same on each call, so the three spellings ask for the same numbers in the same
  // order and differ in the spelling alone.
  std::mt19937 random(7);
  std::uniform_int_distribution<int> pick(0, kManySections - 1);
  std::vector<std::string> names;
  for (int i = 0; i < 1024; ++i) {
    const int n = pick(random);
    switch (spelling) {
      case Spelling::kExact:
        names.push_back("Section " + std::to_string(n));
        break;
      case Spelling::kOtherCase:
        names.push_back("SECTION " + std::to_string(n));
        break;
      case Spelling::kMissing:
        // With n from 0 to 99,999 this names sections 100000 to 199999, none of which ManySections
        // holds.
        names.push_back("Section " + std::to_string(kManySections + n));
        break;
    }
  }
  return names;
}

void BM_FindSection(benchmark::State& state, Spelling spelling) {
  const IniSectionList& sections = ManySections();
  const std::vector<std::string> names = LookupNames(spelling);
  size_t next = 0;
  for (auto _ : state) {
    TIniSection* found = sections.Find(names[next]);
    benchmark::DoNotOptimize(found);
    // Starts over after the last of the 1024 names, however many iterations the library chooses.
    next = (next + 1) % names.size();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  state.counters["sections"] = static_cast<double>(sections.items().size());
}
BENCHMARK_CAPTURE(BM_FindSection, exact_of_100k, Spelling::kExact);
BENCHMARK_CAPTURE(BM_FindSection, other_case_of_100k, Spelling::kOtherCase);
BENCHMARK_CAPTURE(BM_FindSection, missing_of_100k, Spelling::kMissing);

// One section of 10,000 keys; lookups of keys spread over it, in other case.
void BM_FindKey(benchmark::State& state) {
  constexpr int kKeys = 10'000;
  TIniSection section;
  for (int i = 0; i < kKeys; ++i) section.Add("Key" + std::to_string(i), std::to_string(i));
  std::mt19937 random(11);
  std::uniform_int_distribution<int> pick(0, kKeys - 1);
  // The keys are spelled out before the timed loop, which then measures IndexOf without the
  // building of strings.
  std::vector<std::string> keys;
  for (int i = 0; i < 1024; ++i) keys.push_back("KEY" + std::to_string(pick(random)));
  size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(section.IndexOf(keys[next]));
    next = (next + 1) % keys.size();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_FindKey);

}  // namespace
