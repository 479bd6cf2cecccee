// The files opened in some folders while they are watched: which units a
// compile of fpc loaded.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qxkpd {

class OpenedFiles {
 public:
  // Starts watching those of `dirs` that exist (not the folders below them).
  explicit OpenedFiles(const std::vector<std::string>& dirs);
  ~OpenedFiles();
  OpenedFiles(const OpenedFiles&) = delete;
  OpenedFiles& operator=(const OpenedFiles&) = delete;

  // Takes what happened so far; called now and then while the folders are
  // busy, so that the system's queue of events does not run over.
  void Collect();

  // The full names of the files opened since the start, by any process;
  // nothing when they cannot be known (a folder could not be watched, or
  // events were lost).
  std::optional<std::set<std::string>> Paths();

 private:
  int fd_ = -1;
  bool lost_ = false;
  std::map<int, std::string> dirs_;  // by watch
  std::set<std::string> paths_;
};

}  // namespace qxkpd
