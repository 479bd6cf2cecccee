#include "kpd/child_process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace qxkpd {
namespace {

// A host started with its standard streams closed: the pipe of the
// program's output takes their numbers, and the program still gets it as
// its standard output and error, and /dev/null as its input. (In a child
// process, which closes its own streams.)
TEST(ChildProcessTest, AHostWithoutStandardStreamsStillGivesTheProgramItsOwn) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(STDIN_FILENO);
    close(STDOUT_FILENO);
    close(STDERR_FILENO);
    std::vector<std::string> lines;
    const ChildOutcome outcome =
        RunChild({"/bin/sh", "-c", "read x; echo out \"$x\"; echo err >&2"}, "/", {},
                 [&lines](std::string_view line) { lines.emplace_back(line); });
    const bool right = outcome.started && outcome.exited && outcome.exit_status == 0 &&
                       lines == std::vector<std::string>{"out ", "err"};
    _exit(right ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the program lost a stream";
}

// The program gets the environment it is given and nothing of the caller's.
TEST(ChildProcessTest, TheProgramGetsTheGivenEnvironmentOnly) {
  setenv("QXKPD_CALLER_ONLY", "leaked", 1);
  std::vector<std::string> lines;
  const ChildOutcome outcome =
      RunChild({"/usr/bin/env"}, "/", {"A=1", "B=two words"},
               [&lines](std::string_view line) { lines.emplace_back(line); });
  unsetenv("QXKPD_CALLER_ONLY");
  EXPECT_TRUE(outcome.exited);
  EXPECT_EQ(lines, (std::vector<std::string>{"A=1", "B=two words"}));
}

}  // namespace
}  // namespace qxkpd
