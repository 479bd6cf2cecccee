// The processes of the machine as /proc shows them, for tests that check what
// a program left running.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace test_support {

struct ProcessInfo {
  pid_t pid = 0;
  pid_t parent = 0;
  pid_t group = 0;
  char state = '?';  // 'Z' for a process that has ended and waits to be reaped
  std::string name;  // the command name, e.g. "ppcx64"

  bool runs() const { return state != 'Z' && state != 'X'; }
};

// Every process; those that end while they are listed are left out.
std::vector<ProcessInfo> Processes();

// The processes below `root`, by their parent links at this moment.
std::vector<ProcessInfo> Descendants(pid_t root);

// Whether a process of the group still runs (zombies do not).
bool GroupRuns(pid_t group);

// The id of a process that has ended and been reaped (a child forked for it):
// it names no process until the system hands it out again.
pid_t EndedProcessId();

}  // namespace test_support
