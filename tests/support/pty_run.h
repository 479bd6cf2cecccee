// Runs a program on a pseudo-terminal or with piped standard streams and
// collects what it wrote. Both runners guard against a hanging program: when
// it has not ended after `timeout_seconds`, it is killed and the result says
// so. The guard is a safety net, not part of any assertion.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace test_support {

struct PtyOptions {
  // Sends ^D after the input, at the start of a line, so the program sees
  // end of input at its next read.
  bool send_eof = false;
  // Hands the input over one line at a time, each only once the program waits
  // in a read on the terminal (or in a poll with the terminal as its input), so the echo of a typed
  // line appears after the prompt as it would for a person typing. Otherwise the whole input is
  // typed ahead right at the start (the line discipline keeps it).
  // Only the started process is watched: a shell wrapper should `exec` the
  // program that reads. Where /proc does not tell, the input is typed ahead.
  bool feed_when_reading = false;
  int rows = 25;
  int columns = 80;
  int timeout_seconds = 60;
};

struct PtyResult {
  int exit_code = -1;      // exit status; -1 when the program did not exit normally
  int signal = 0;          // the signal that ended the program, 0 when it exited
  bool timed_out = false;  // the hang guard killed the program
  std::string output;      // every byte written to the terminal, echo included
};

// Starts argv[0] (searched in PATH when it has no "/") with argv on a new
// terminal of the given size, with TERM=xterm, without NO_COLOR, COLUMNS and
// LINES, then `extra_env` applied on top; in `cwd` unless it is empty. The
// terminal keeps its default settings (echo, canonical input, "\n" written as
// "\r\n"). Throws std::runtime_error when the terminal cannot be made.
PtyResult RunOnPty(const std::vector<std::string>& argv, const std::string& input,
                   const std::map<std::string, std::string>& extra_env, const std::string& cwd,
                   const PtyOptions& options = {});

struct PipedOptions {
  // The program starts with no standard input at all (descriptor 0 closed)
  // instead of a pipe; `input` is then ignored.
  bool close_stdin = false;
  // The pipe stays open after the input until the program ends, so a program
  // that reads a further line waits for it (until the hang guard ends it)
  // instead of seeing end of input.
  bool hold_stdin_open = false;
  // Standard input is a terminal of its own (a new pseudo-terminal without
  // echo) instead of a pipe, for a program that waits for Enter only at a
  // terminal; `input` is typed on it. Output and error stay pipes.
  bool stdin_terminal = false;
  int timeout_seconds = 60;
  // When not -1, the program runs as this user and group, without
  // supplementary groups (the caller must be root): the way to see a
  // permission refused for real, which root itself never is.
  int run_as_uid = -1;
  int run_as_gid = -1;
};

struct PipedResult {
  int exit_code = -1;
  int signal = 0;
  bool timed_out = false;
  std::string out;  // standard output
  std::string err;  // standard error
};

// Starts the program with `input` on a pipe as standard input (closed after
// the input, so the program then sees end of input) and standard output and
// error on two further pipes. The environment is the caller's with
// `extra_env` applied. Throws std::runtime_error when the pipes or the
// process cannot be made.
PipedResult RunPiped(const std::vector<std::string>& argv, const std::string& input,
                     const std::map<std::string, std::string>& extra_env, const std::string& cwd,
                     const PipedOptions& options = {});

// A program started as RunPiped starts it, which runs while the test watches
// it: its standard input stays open until Finish (or CloseInput), so a read
// waits; the test can give it input, wait for a condition on the program or
// on the disk while its output is collected, and send it a signal.
class PipedProgram {
 public:
  // Throws std::runtime_error when the pipes or the process cannot be made.
  PipedProgram(const std::vector<std::string>& argv,
               const std::map<std::string, std::string>& extra_env, const std::string& cwd,
               const PipedOptions& options = {});
  // Kills a program that still runs.
  ~PipedProgram();
  PipedProgram(const PipedProgram&) = delete;
  PipedProgram& operator=(const PipedProgram&) = delete;

  pid_t pid() const { return pid_; }
  const std::string& out() const { return result_.out; }
  const std::string& err() const { return result_.err; }

  // Hands `input` over as the program reads it.
  void Write(const std::string& input) { pending_ += input; }
  // Closes standard input once the pending input is written.
  void CloseInput() { close_input_ = true; }
  // Collects output and hands input over until `condition` holds (true), or
  // the program ended, or `timeout` passed (false).
  bool WaitUntil(const std::function<bool()>& condition,
                 std::chrono::milliseconds timeout = std::chrono::seconds(30));
  // Whether the program has ended (it is reaped then).
  bool Ended();
  void Signal(int signal_number);
  // Closes standard input (unless the options hold it open), collects
  // everything until the program ends, and returns what it wrote and how it
  // ended; the hang guard of the options counts from the start.
  PipedResult Finish();

 private:
  // One round of collecting and writing, waiting up to `milliseconds`.
  void Pump(int milliseconds);

  pid_t pid_ = -1;
  int input_fd_ = -1, out_fd_ = -1, err_fd_ = -1;
  bool out_open_ = true, err_open_ = true, close_input_ = false, hold_input_ = false;
  bool reaped_ = false;
  std::string pending_;
  std::chrono::steady_clock::time_point deadline_;
  PipedResult result_;
};

}  // namespace test_support
