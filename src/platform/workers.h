// The one pool of worker threads, for work shared out by the compiler
// libraries during a compile and by the installer's tree walk. The threads
// are started as they are wanted and kept, since starting and joining
// threads each time takes longer than much of that work; they end when the
// program (or the library that holds the pool) ends.
#pragma once

#include <cstddef>
#include <functional>

namespace platform {

// How many threads there are at most.
inline constexpr std::size_t kMostWorkers = 8;

// Hands `job` to one of the threads; false when there is none to take it.
bool RunOnWorker(std::function<void()> job);

// Calls `each(i)` once for every i below `count`, in no set order: on the
// calling thread and on one more of the threads for every `per_helper` items
// (at most all but one of them). Returns when all are done; a thread that
// comes to it only after that does nothing.
void ForEachOnWorkers(std::size_t count, std::size_t per_helper,
                      const std::function<void(std::size_t)>& each);

// Ends the threads of the pool once the jobs handed to it are done; the next
// job starts them again. A compiler library calls it at the end of each
// compile, so that no thread of its own outlives the call.
void EndWorkers();

}  // namespace platform
