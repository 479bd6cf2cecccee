// Facts about the running process.
#pragma once

#include <string>

namespace platform {

// The path of the running executable as the system reports it
// (/proc/self/exe); the empty text when it cannot be read.
std::string ExecutablePath();

// The current working directory; the empty text when it cannot be read.
std::string CurrentDirectory();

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
