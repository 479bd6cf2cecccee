// Facts about the running process.
#pragma once

#include <string>

namespace platform {

// The path of the running executable as the system reports it
// (/proc/self/exe); the empty text when it cannot be read.
std::string ExecutablePath();

// The current working directory; the empty text when it cannot be read.
std::string CurrentDirectory();

// Whether standard input is a terminal, so that someone can answer at it.
bool StandardInputIsTerminal();

// Whether the process may make files in the existing folder `dir` (empty:
// the current one), as the system decides it for this user, a file system
// mounted read-only included.
bool CanCreateFilesIn(const std::string& dir);

// The value of the environment variable `name`; empty when it is not set.
std::string EnvironmentValue(const char* name);

// The program `name` as the shell would find it: a name with a "/" as it
// is, otherwise the first executable regular file of that name in the
// folders of `search_path` (":"-separated, an empty entry is the current
// folder). Empty when there is none.
std::string FindExecutable(const std::string& name, const std::string& search_path);

// The user's folder for state that programs keep between runs, ending in
// "/": $XDG_STATE_HOME when it is an absolute path, otherwise
// $HOME/.local/state/; empty when neither gives one.
std::string StateHomeDirectory();

// True when no process `pid` exists any more. A process of another user is
// one that exists.
bool ProcessHasEnded(int pid);

// How many descriptors ReserveDescriptorTable makes room for.
inline constexpr int kReservedDescriptors = 4096;

// Makes the process's table of descriptors hold kReservedDescriptors (or as
// many as it may open) before they are needed. The kernel grows the table
// as descriptors are opened, and once the process has threads each growth
// waits for a grace period of the kernel (some 15 ms); called before the
// first thread is started, the growth costs nothing.
void ReserveDescriptorTable();

}  // namespace platform
