/*
 * Builds the short list of NAME=value strings a child fpc starts with; only PATH varies, with the
 * folder of the given program.
 */
#include "kpd/fpc_environment.h"

#include "common/text_util.h"

namespace qxkpd {

std::vector<std::string> FpcEnvironment(const std::string& fpc) {
  std::vector<std::string> folders;
  if (fpc.find('/') != std::string::npos) {
    std::string folder = kpplugin::DirName(fpc);
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    folders.push_back(folder);
  }
  std::string path;
  for (const char* standard : {"/usr/local/bin", "/usr/bin", "/bin"}) {
    // For /usr/bin/fpc this gives PATH=/usr/bin:/usr/local/bin:/bin, without a second /usr/bin.
    if (!folders.empty() && folders[0] == standard) continue;
    folders.push_back(standard);
  }
  for (const std::string& folder : folders) path += (path.empty() ? "" : ":") + folder;
  return {"PATH=" + path, "LANG=C", "LC_ALL=C", "TMPDIR=/tmp"};
}

}  // namespace qxkpd
