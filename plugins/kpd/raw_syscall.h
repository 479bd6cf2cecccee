// System calls made without the C library, which keeps errno in the memory
// of the calling thread: code that runs in a process sharing the memory of
// another (see child_process.cc) must leave that untouched. Each returns
// what the kernel returns, -errno on failure. Where no such call is written
// for the machine, the C library's syscall(2) stands in and kRawSyscalls is
// false: such code must then not share memory.
#pragma once

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace qxkpd {

#if defined(__x86_64__)

inline constexpr bool kRawSyscalls = true;

[[gnu::always_inline]] inline long RawSyscall(long number, long a = 0, long b = 0, long c = 0,
                                              long d = 0, long e = 0) {
  long result;
  register long r10 asm("r10") = d;
  register long r8 asm("r8") = e;
  asm volatile("syscall"
               : "=a"(result)
               : "a"(number), "D"(a), "S"(b), "d"(c), "r"(r10), "r"(r8)
               : "rcx", "r11", "memory");
  return result;
}

#elif defined(__aarch64__)

inline constexpr bool kRawSyscalls = true;

[[gnu::always_inline]] inline long RawSyscall(long number, long a = 0, long b = 0, long c = 0,
                                              long d = 0, long e = 0) {
  register long x8 asm("x8") = number;
  register long x0 asm("x0") = a;
  register long x1 asm("x1") = b;
  register long x2 asm("x2") = c;
  register long x3 asm("x3") = d;
  register long x4 asm("x4") = e;
  asm volatile("svc 0" : "+r"(x0) : "r"(x8), "r"(x1), "r"(x2), "r"(x3), "r"(x4) : "memory");
  return x0;
}

#else

inline constexpr bool kRawSyscalls = false;

inline long RawSyscall(long number, long a = 0, long b = 0, long c = 0, long d = 0, long e = 0) {
  const long result = syscall(number, a, b, c, d, e);
  return result == -1 ? -errno : result;
}

#endif

}  // namespace qxkpd
