#include "support/processes.h"

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace test_support {
namespace {

bool ReadProcess(pid_t pid, ProcessInfo* info) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  // The process may have ended since its directory was listed.
  if (!std::getline(in, stat)) return false;
  // "PID (NAME) STATE PARENT GROUP ...": the name may hold blanks and ")".
  const std::size_t open = stat.find('(');
  // The last ")" ends the name: "7 (a) b) S 1 7" gives the name "a) b", state S, parent 1 and
  // group 7.
  const std::size_t close = stat.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return false;
  info->pid = pid;
  info->name = stat.substr(open + 1, close - open - 1);
  std::istringstream rest(stat.substr(close + 1));
  long parent = 0, group = 0;
  if (!(rest >> info->state >> parent >> group)) return false;
  info->parent = static_cast<pid_t>(parent);
  info->group = static_cast<pid_t>(group);
  return true;
}

}  // namespace

std::vector<ProcessInfo> Processes() {
  std::vector<ProcessInfo> processes;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return processes;
  while (const dirent* entry = readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    // Skips names that are not wholly a number, such as "self".
    if (end == entry->d_name || *end != '\0') continue;
    ProcessInfo info;
    if (ReadProcess(static_cast<pid_t>(pid), &info)) processes.push_back(info);
  }
  closedir(proc);
  return processes;
}

std::vector<ProcessInfo> Descendants(pid_t root) {
  const std::vector<ProcessInfo> all = Processes();
  std::vector<ProcessInfo> found;
  std::vector<pid_t> parents = {root};
  // The list grows while it is walked, so children of children are found level by level; an index
  // stays valid when push_back reallocates.
  for (std::size_t next = 0; next < parents.size(); ++next) {
    for (const ProcessInfo& process : all) {
      if (process.parent != parents[next]) continue;
      found.push_back(process);
      parents.push_back(process.pid);
    }
  }
  return found;
}

bool GroupRuns(pid_t group) {
  for (const ProcessInfo& process : Processes()) {
    if (process.group == group && process.runs()) return true;
  }
  return false;
}

pid_t EndedProcessId() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  int status = 0;
  waitpid(child, &status, 0);
  return child;
}

}  // namespace test_support
