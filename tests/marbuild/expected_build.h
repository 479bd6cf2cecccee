// What a run of marbuild is expected to do, worked out from the fixed layout
// of the source tree: the directory table for a source root and target, the
// compile requests in build order with their parameter blocks, and the build
// log record by record, in sections so that a test of an aborted build can
// put together the part that was written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

namespace marbuild_test {

// The entries of the directory table that the tests use; every directory ends
// in "/".
struct Layout {
  Layout(const std::string& root, const std::string& target);

  std::string source;  // the root as given, with "/" appended
  std::string target;  // "OS2" or "WIN32"
  std::string resource_ext, unit_ext;
  std::string os_dir, os_lib_dir, bin_target_dir;
  std::string lib_source_dir, rtl_source_dir, rtl_target_source_dir, compnt_source_dir,
      db_source_dir, mysql_source_dir, dialog_source_dir, internet_source_dir, lib_rc_source_dir,
      kpcc_source_dir, tp70_source_dir, multimedia_source_dir;
  std::string lib_output_dir, lib_output_target_dir;
  std::string compiler_output_dir, compiler_output_target_dir, compiler_source_dir,
      compiler_share_dir, compiler_pas_dir, compiler_rc_dir, compiler_hlp_dir;
  std::string ide_source_dir, ide_lib_source_dir, ide_output_dir, ide_output_target_dir;
};

// One call of a main entry: a Pascal compile (INVOKEKPC) or a resource
// script (INVOKERES).
struct Request {
  bool pascal = true;
  std::string source, out_dir, lib_dirs, inc_src_dirs;
  int mode = 2;
};

// What the test tree holds, as far as it shapes the run.
struct BuildPlan {
  std::string program_dir;  // ends in "/"
  bool kpdll30 = false;
  // Target directories that exist before the run: their "mkDir" record is
  // followed by "DelDir".
  std::vector<std::string> cleaned;
  // Resource scripts handed over, by name, in search order.
  std::vector<std::string> library_scripts, ide_library_scripts, ide_scripts;
  // Compiled units in the library output directory at the copy, in search order.
  std::vector<std::string> units;
};

// The build log of a run, without timestamps, in the sections the steps write.
struct ExpectedLog {
  std::vector<std::string> start, check_directories, copy_kpdll, library_resources, libraries,
      compiler_files, ide_resources, ide, unit_libs, to_bin, stop;

  // Every section in order: the log of a successful build.
  std::vector<std::string> All() const;
};

// The texts of the build.
inline constexpr const char kBannerTitle[] = "QXOrvel Marbuild Version 1.0  for OS/2";
inline constexpr const char kInternalError[] = "Internal Compiler Error occured.";
inline constexpr const char kGenerated[] = "QXOrvel generated";
inline constexpr const char kNotGenerated[] = "QXOrvel not generated";

// The build's requests in order: library resources, the nine library
// groups, the seven compiler files, the IDE resources, the IDE.
std::vector<Request> LibraryResourceRequests(const Layout& dirs, const BuildPlan& plan);
std::vector<Request> LibraryRequests(const Layout& dirs);
std::vector<Request> CompilerFileRequests(const Layout& dirs);
std::vector<Request> IDEResourceRequests(const Layout& dirs, const BuildPlan& plan);
std::vector<Request> IDERequests(const Layout& dirs);
std::vector<Request> AllRequests(const Layout& dirs, const BuildPlan& plan);

// The log records a request writes before the library is called.
std::vector<std::string> RequestRecords(const Request& request);

// The log of a successful build.
ExpectedLog ExpectLog(const Layout& dirs, const BuildPlan& plan);

// The parameter block the library must see; the callback address (offsets 8
// to 15) is left 0 for the caller to fill in.
std::vector<uint8_t> ExpectedBlock(const Request& request, const std::string& options);

// The option string written at offset 1312, spelled out per target and mode.
std::string ExpectedOptions(const Request& request, const std::string& target);

// The first `count` elements of `items`.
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
