// Runs a program as a child process with an argument vector (no shell) and
// hands every line it writes to standard output or standard error to a callback.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qxkpd {

struct ChildOutcome {
  bool started = false;
  std::string start_error;  // why the program could not be started
  bool exited = false;      // ended normally with `exit_status`
  int exit_status = 0;
  int signal = 0;          // the signal that ended it, when it did not exit
  bool broken = false;     // stopped through StopRunningChild
  std::string wait_error;  // how it ended could not be learned
};

// The program file for `name`: a name with a "/" is taken as it is, any other
// is searched in the directories of PATH. Nothing when no executable file is found.
std::optional<std::string> FindProgram(const std::string& name);

// Runs `argv[0]` with `argv` in `work_dir`, with the environment
// `environment` ("NAME=value" each) and nothing of the caller's; standard
// input is /dev/null. The
// program runs in a process group of its own under a small guard process,
// which ends that whole group when the caller dies (even by SIGKILL) or the
// run is stopped, and reaps everything the program started before it ends. The program starts with
// no signal blocked, whatever the caller blocks. The calling thread must live until RunChild
// returns: the kernel tells the guard of its end.
ChildOutcome RunChild(const std::vector<std::string>& argv, const std::string& work_dir,
                      const std::vector<std::string>& environment,
                      const std::function<void(std::string_view)>& on_line);

// Stops the child that RunChild is running (and everything it started), if
// there is one; a RunChild that is about to start refuses to. RunChild returns
// once all of them have ended. Safe to call from another thread.
void StopRunningChild();
// Forgets a stop request; called when a compile ends, so that a request made
// just before the compile began still stops it.
void ClearStopRequest();

}  // namespace qxkpd
