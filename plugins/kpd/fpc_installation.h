// The base runtime units of the Free Pascal installation that compiles: the
// only units of the installation that a compile may see. fpc is asked for its
// target (-iVTPTO) and its compiler binary (-PB); the units lie below the
// binary's real directory.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kpd/child_process.h"

namespace qxkpd {

struct FpcTarget {
  std::string version;  // "3.2.2"
  std::string cpu;      // "x86_64"
  std::string os;       // "linux"
};

// fpc's answer to -iVTPTO ("3.2.2 x86_64 linux"), or nothing.
std::optional<FpcTarget> ParseFpcTarget(std::string_view line);

// The folders where an installation whose compiler binary is `compiler` (its
// links resolved) keeps the rtl of `target`, most likely first: beside the
// binary (lib/fpc/<version>/ppcx64 with lib/fpc/<version>/units), two levels
// up (bin/<cpu>-<os>/ppcx64 with units), and for a binary copied into a
// bin folder, ../lib/fpc/<version>/units.
std::vector<std::string> BaseUnitDirCandidates(const std::string& compiler,
                                               const FpcTarget& target);

struct BaseUnits {
  std::string dir;          // the folder of system.ppu, when found
  std::string compiler;     // the compiler binary that fpc runs, its links resolved
  std::string version;      // fpc's version ("3.2.2"), when found
  std::string problem;      // why it was not found, when fpc answered
  ChildOutcome failed_run;  // the query that failed, when one did
  bool query_failed = false;
};

// Asks `fpc` (run in `run_dir`) and finds the folder. Lines of fpc's answer to
// -iVTPTO that are not the answer go to `other_line`. The folder is kept for
// the life of the process for each fpc file and modification time.
BaseUnits FindBaseUnits(const std::string& fpc, const std::string& run_dir,
                        const std::function<void(std::string_view)>& other_line);

}  // namespace qxkpd
