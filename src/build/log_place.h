// Where the build log of a run goes: --log FILE as given; otherwise
// MARBUILD.LOG in the program folder, or, when the process may make no file
// there (an installed program run by a user), in the qxorvel folder of the
// user's state folder.
#pragma once

#include <optional>
#include <string>

#include "build/log.h"
#include "build/marbuild.h"
#include "build/options.h"
#include "platform/file_system.h"

namespace build {

struct LogPlace {
  std::string name;  // for tcLog
  LogName naming = LogName::kDesigned;
  // The program folder that could not take the log, when it went elsewhere.
  std::optional<std::string> moved_from;
};

// The folder below the state folder that takes the log.
inline constexpr const char kStateLogFolder[] = "qxorvel/";

// Chooses the place for a run with `options`; with `make_folders` the
// folders of the state folder that are missing are made.
LogPlace ChooseLogPlace(platform::FileSystem& fs, const MarbuildOptions& options,
                        const MarbuildServices& services, bool make_folders);

}  // namespace build
