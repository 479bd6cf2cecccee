// One Pascal compile request carried out with Free Pascal.
#pragma once

#include <string>

#include "common/messenger.h"

namespace qxkpd {

struct PascalRequest {
  std::string source;    // with or without extension
  std::string lib_dirs;  // ";"-separated
  std::string out_dir;
  std::string inc_dirs;  // ";"-separated include and source directories
  std::string options;   // e.g. " -M-OS2-O3-$I--T2-%S256-%H8192"
};

// The fpc to run: $QXKPD_FPC when set and not empty, otherwise "fpc" from PATH.
std::string FpcCommandName();

// Compiles and reports every message; returns true when the outputs are in place.
bool CompilePascal(const PascalRequest& request, kpplugin::Messenger& messages);

}  // namespace qxkpd
