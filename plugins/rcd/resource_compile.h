// One resource compile request: a script in, one compiled resource file out.
#pragma once

#include <string>

#include "common/messenger.h"

namespace qxrcd {

struct ResourceRequest {
  std::string script;  // full path of the .RC file
  std::string out_dir;
  std::string options;  // "-OS2" or "-WIN32"
};

// Reports every message; returns true when the compiled file was written.
bool CompileResourceScript(const ResourceRequest& request, kpplugin::Messenger& messages);

}  // namespace qxrcd
