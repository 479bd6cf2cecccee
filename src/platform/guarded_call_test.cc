#include <signal.h>
#include <stdlib.h>

#include <stdexcept>
#include <string>

#include "gtest/gtest.h"
#include "platform/module.h"
#include "support/fault_report.h"

namespace platform {
namespace {

// UndefinedBehaviorSanitizer would report the null access and end the test
// instead of letting it fault; the fault is what is tested here. Under
// AddressSanitizer no option is needed: GuardedCall's sigaction replaces the
// sanitizer's SIGSEGV handler for the duration of the call (its
// allow_user_segv_handler is on by default) and gives it back afterwards.
__attribute__((no_sanitize("undefined"), noinline)) void WriteThroughNull() {
  volatile int* volatile pointer = nullptr;
  *pointer = 1;
}

TEST(GuardedCallTest, ANormalCallReturnsTrue) {
  int calls = 0;
  std::string error = "untouched";
  EXPECT_TRUE(GuardedCall([&] { ++calls; }, &error));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(error, "untouched");
}

TEST(GuardedCallTest, AnExceptionIsCaught) {
  std::string error;
  EXPECT_FALSE(GuardedCall([] { throw std::runtime_error("compiler broke"); }, &error));
  EXPECT_EQ(error, "compiler broke");
  const std::string first = error;
  EXPECT_FALSE(GuardedCall([] { throw 42; }, &error));
  EXPECT_EQ(error, "unknown exception");
  test_support::ReportFault(test_support::fault_area::kLibraries,
                            "a library entry that throws (the guard of every library call)",
                            "GuardedCall of code that throws a std::runtime_error, then an int",
                            "errors \"" + first + "\" and \"" + error + "\", the test went on");
}

TEST(GuardedCallTest, ANullPointerWriteIsCaughtAndTheProgramGoesOn) {
  std::string error;
  EXPECT_FALSE(GuardedCall(WriteThroughNull, &error));
  EXPECT_NE(error.find("SIGSEGV"), std::string::npos) << error;
  // Again, to show that the handler and the signal mask were left usable.
  const std::string first = error;
  EXPECT_FALSE(GuardedCall(WriteThroughNull, &error));
  const bool after = GuardedCall([] {}, &error);
  EXPECT_TRUE(after);
  test_support::ReportFault(test_support::fault_area::kLibraries,
                            "a library entry that crashes (the guard of every library call)",
                            "GuardedCall of a write through a null pointer, twice, then a call "
                            "that works",
                            "error \"" + first + "\", " +
                                test_support::Held(after, "the next call worked") +
                                ", the test process went on");
}

TEST(GuardedCallTest, OtherFatalSignalsAreCaught) {
  test_support::ReportFault(test_support::fault_area::kLibraries,
                            "a library entry that raises SIGBUS, SIGFPE, SIGILL or SIGABRT, or "
                            "calls abort()",
                            "GuardedCall of raise() of each signal, then of abort() twice");
  for (int signal_number : {SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
    std::string error;
    EXPECT_FALSE(GuardedCall([signal_number] { raise(signal_number); }, &error));
    EXPECT_EQ(error.rfind("signal " + std::to_string(signal_number), 0), 0u) << error;
    test_support::ReportObserved("error \"" + error + "\"");
  }
  // abort() twice: the C library must not be left in a state where the
  // second one no longer raises the signal.
  for (int round = 0; round < 2; ++round) {
    std::string error;
    EXPECT_FALSE(GuardedCall([] { abort(); }, &error));
    EXPECT_NE(error.find("SIGABRT"), std::string::npos) << error;
    test_support::ReportObserved("abort() " + std::to_string(round + 1) + ": error \"" + error +
                                 "\"");
  }
}

TEST(GuardedCallTest, HandlersAndStackAreRestoredAfterwards) {
  struct sigaction before {};
  sigaction(SIGSEGV, nullptr, &before);
  stack_t stack_before{};
  sigaltstack(nullptr, &stack_before);
  std::string error;
  GuardedCall(WriteThroughNull, &error);
  GuardedCall([] {}, &error);
  struct sigaction after {};
  sigaction(SIGSEGV, nullptr, &after);
  stack_t stack_after{};
  sigaltstack(nullptr, &stack_after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
  // The C library may add flags of its own (SA_RESTORER) when a handler is
  // put back; the ones that change behaviour must be as they were.
  const int behaviour = SA_ONSTACK | SA_NODEFER | SA_SIGINFO | SA_RESETHAND | SA_RESTART;
  EXPECT_EQ(after.sa_flags & behaviour, before.sa_flags & behaviour);
  EXPECT_EQ(stack_after.ss_sp, stack_before.ss_sp);
  EXPECT_EQ(stack_after.ss_flags, stack_before.ss_flags);
}

TEST(GuardedCallTest, NestedCallsKeepTheirOwnTargets) {
  std::string inner_error;
  std::string outer_error;
  bool inner_result = true;
  bool after_inner = false;
  const bool outer_result = GuardedCall(
      [&] {
        inner_result = GuardedCall(WriteThroughNull, &inner_error);
        after_inner = true;
        WriteThroughNull();
      },
      &outer_error);
  EXPECT_FALSE(inner_result);
  EXPECT_TRUE(after_inner);
  EXPECT_FALSE(outer_result);
  EXPECT_NE(outer_error.find("SIGSEGV"), std::string::npos);
}

}  // namespace
}  // namespace platform
