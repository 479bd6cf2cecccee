/*
 * Loads a compiler plug-in as a shared library, collects the messages it sends and looks at the
 * files and programs around it. RecordMessage has the form of a plug-in callback: it stores each
 * message in one list for the whole process and then calls the hook, if one is set. List and hook
 * outlive a single test, so a test that needs a fresh start has to clear and reset them itself.
 */
#include "plugin_support/plugin_test_support.h"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace plugintest {
namespace {

void (*message_hook)(const Message&) = nullptr;

}  // namespace

void MakeDirs(const std::string& path) {
  for (std::size_t pos = 1; pos <= path.size(); ++pos) {
    // For "/a/b" this makes "/a", then "/a/b". The result of mkdir is ignored, so folders that
    // already exist do no harm.
    if (pos == path.size() || path[pos] == '/') mkdir(path.substr(0, pos).c_str(), 0755);
  }
}

std::vector<std::string> ListDir(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string RunAndCapture(const std::string& program, int* exit_status) {
  int fds[2];
  if (pipe(fds) != 0) return std::string();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // The parent must close its write end, or read would never report the end of the output.
  close(fds[1]);
  std::string out;
  char buf[1024];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
    out.append(buf, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  // Waiting comes after reading: a child that fills the pipe would otherwise block for good.
  waitpid(pid, &status, 0);
  *exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

std::vector<Message>& RecordedMessages() {
  static std::vector<Message> messages;
  return messages;
}

void RecordMessage(const char* msg, const char* file_name, int32_t kind, int32_t line,
                   int32_t column) {
  Message m{msg != nullptr ? msg : "", file_name != nullptr ? file_name : "", kind, line, column};
  // Stored before the hook runs, so the hook already finds the message in the list.
  RecordedMessages().push_back(m);
  if (message_hook != nullptr) message_hook(m);
}

void SetMessageHook(void (*hook)(const Message&)) { message_hook = hook; }

std::vector<Message> MessagesOfKind(int32_t kind) {
  std::vector<Message> found;
  for (const Message& m : RecordedMessages()) {
    if (m.kind == kind) found.push_back(m);
  }
  return found;
}

Library::Library(const std::string& path) : handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
  if (handle_ == nullptr) throw std::runtime_error(std::string("dlopen: ") + dlerror());
}

Library::~Library() {
  if (handle_ != nullptr) dlclose(handle_);
}

void* Library::Entry(const char* name) const { return dlsym(handle_, name); }

void SetSlot(char* dest, const std::string& text) {
  // One byte of the slot stays free for the terminator; longer text is cut.
  std::size_t n = std::min(text.size(), static_cast<std::size_t>(KP_TEXT_SLOT - 1));
  std::memcpy(dest, text.data(), n);
  dest[n] = '\0';
}

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
  const char* old = std::getenv(name);
  // Remembers whether the variable existed, since an empty value must be restored and not unset.
  had_old_ = old != nullptr;
  if (had_old_) old_ = old;
  setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
  if (had_old_) {
    setenv(name_.c_str(), old_.c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

}  // namespace plugintest
