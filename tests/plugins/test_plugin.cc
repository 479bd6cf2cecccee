// A stand-in compiler library for the tests. One source, built several times
// with different sets of exported entries (see tests/CMakeLists.txt):
//
//   KPTEST_LIBRARY        name written into the record ("test_kpd", ...)
//   KPTEST_WITH_INVOKEKPC / KPTEST_WITH_INVOKERES / KPTEST_WITH_INVOKEHLP
//   KPTEST_WITH_FREEKPDLL
//
// BREAKCOMPILER and LOADKPDLL are always exported. Everything else has hidden
// visibility.
//
// Behaviour is steered by environment variables, read at every call:
//
//   KPTEST_RECORD=path   every entry call appends one line
//                        "<library> <entry> <payload>" to the file, before it
//                        does anything else. Payload of a main entry: the
//                        parameter block in lowercase hex, a blank, the result
//                        record in hex. Payload of LOADKPDLL: the length byte
//                        in decimal, a blank, the characters in hex. The other
//                        entries have no payload.
//   KPTEST_SCRIPT=path   rules for the main entries, one a line:
//                          <entry|*> <substring of the source|*> <action> [args]
//                        Blank lines and lines starting with "#" are skipped.
//                        Every matching rule runs, in file order. Actions:
//                          message KIND LINE COLUMN FILE|TEXT
//                                           FILE is the part before the first
//                                           "|" (may be empty); without "|"
//                                           all of it is TEXT and FILE is ""
//                          flood N KIND LINE COLUMN FILE|TEXT
//                                           the message N times over
//                          nullmessage KIND callback with null texts
//                          create NAME      file NAME in the output directory
//                          produce          the output file of the source:
//                                           INVOKEKPC base name + ".KPU"
//                                           (".KPW" with -WIN32 in the
//                                           options), INVOKERES base name +
//                                           ".KRF" for "-OS2", ".KRW" for
//                                           "-WIN32"; INVOKEHLP nothing
//                          throw            std::runtime_error leaves the entry
//                          segv             store through a null pointer
//                          return N         the entry returns N at once
//                          hang             waits until BREAKCOMPILER is called
//                                           (also before: a stop is never
//                                           forgotten), at most 120 seconds
//                          touch PATH       file PATH (a full path), so a
//                                           test sees the call has begun
//                          waitfor PATH     holds the call until PATH exists,
//                                           or until its folder is gone (the
//                                           test that made it has ended)
//   KPTEST_LOADKPDLL_THROW=1   LOADKPDLL throws after recording.
//   KPTEST_UNLOAD_PROBE=path   when the library is unloaded, the record gets
//                        "<library> UNLOAD 1" when `path` exists then, "0"
//                        when it does not.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "compiler/kp_plugin.h"

#ifndef KPTEST_LIBRARY
#error "KPTEST_LIBRARY must name the variant"
#endif

#define KPTEST_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::string Hex(const void* data, size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  const auto* bytes = static_cast<const uint8_t*>(data);
  std::string text;
  text.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    text.push_back(kDigits[bytes[i] >> 4]);
    text.push_back(kDigits[bytes[i] & 15]);
  }
  return text;
}

// Opened and closed for every line, and written with one append, so the line
// is complete on disk even when the process dies right after.
void Record(const std::string& entry, const std::string& payload) {
  const char* path = std::getenv("KPTEST_RECORD");
  if (path == nullptr || *path == '\0') return;
  int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  std::string line = std::string(KPTEST_LIBRARY) + " " + entry;
  if (!payload.empty()) line += " " + payload;
  line += "\n";
  ssize_t written = write(fd, line.data(), line.size());
  (void)written;  // a lost record shows up as a failed expectation
  close(fd);
}

std::mutex break_mutex;
std::condition_variable break_called;
bool broken = false;

// The "hang" action: a compile that lasts until the caller stops it.
void HangUntilBroken() {
  std::unique_lock<std::mutex> lock(break_mutex);
  break_called.wait_for(lock, std::chrono::seconds(120), [] { return broken; });
}

// Reads a text slot of the block; never runs past the slot.
std::string Slot(const char* slot) { return std::string(slot, strnlen(slot, KP_TEXT_SLOT)); }

struct Rule {
  std::string entry;
  std::string substring;
  std::string action;
  std::string args;  // the rest of the line after the action
};

std::vector<Rule> ReadScript() {
  std::vector<Rule> rules;
  const char* path = std::getenv("KPTEST_SCRIPT");
  if (path == nullptr || *path == '\0') return rules;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    Rule rule;
    if (!(words >> rule.entry) || rule.entry[0] == '#') continue;
    if (!(words >> rule.substring >> rule.action)) continue;
    std::getline(words, rule.args);
    size_t start = rule.args.find_first_not_of(' ');
    rule.args = start == std::string::npos ? "" : rule.args.substr(start);
    rules.push_back(rule);
  }
  return rules;
}

void CreateFile(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) return;
  std::fputs("x", file);
  std::fclose(file);
}

// Polls: the test creates the file whenever it is ready, and a plug-in has
// no other channel to the test.
void WaitFor(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  while (access(path.c_str(), F_OK) != 0 && access(folder.c_str(), F_OK) == 0) usleep(2000);
}

std::string BaseNameWithoutExtension(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// The output file a real compiler would leave behind for the source.
void Produce(const std::string& entry, const KpCompileParams& params) {
  const std::string out_dir = Slot(params.out_dir);
  const std::string options = Slot(params.options);
  const std::string base = BaseNameWithoutExtension(Slot(params.source));
  std::string extension;
  if (entry == "INVOKERES") {
    if (options == "-OS2") extension = ".KRF";
    if (options == "-WIN32") extension = ".KRW";
  } else if (entry == "INVOKEKPC") {
    extension = options.find("-WIN32") != std::string::npos ? ".KPW" : ".KPU";
  }
  if (!extension.empty()) CreateFile(out_dir + base + extension);
}

__attribute__((noinline, no_sanitize("address", "undefined"))) void StoreThroughNull() {
  volatile uintptr_t address = 0;
  *reinterpret_cast<volatile int*>(address) = 1;
}

void SendMessage(const KpCompileParams& params, const std::string& args) {
  std::istringstream words(args);
  int32_t kind = 0, line = 0, column = 0;
  words >> kind >> line >> column;
  std::string rest;
  std::getline(words, rest);
  if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
  std::string file, text = rest;
  size_t bar = rest.find('|');
  if (bar != std::string::npos) {
    file = rest.substr(0, bar);
    text = rest.substr(bar + 1);
  }
  if (params.callback != nullptr) params.callback(text.c_str(), file.c_str(), kind, line, column);
}

// Carries out the rules; true when the entry is to crash, which happens only
// after every object of the rules is gone, so that a crash leaks nothing.
bool RunRules(const std::string& entry, void* params_address, void* result_address,
              int32_t* returned) {
  Record(entry, Hex(params_address, KP_PARAMS_SIZE) + " " + Hex(result_address, KP_RESULT_SIZE));
  auto& params = *static_cast<KpCompileParams*>(params_address);
  const std::string source = Slot(params.source);
  for (const Rule& rule : ReadScript()) {
    if (rule.entry != "*" && rule.entry != entry) continue;
    if (rule.substring != "*" && source.find(rule.substring) == std::string::npos) continue;
    if (rule.action == "message") {
      SendMessage(params, rule.args);
    } else if (rule.action == "flood") {
      std::istringstream words(rule.args);
      long count = 0;
      words >> count;
      std::string message;
      std::getline(words >> std::ws, message);
      for (long i = 0; i < count; ++i) SendMessage(params, message);
    } else if (rule.action == "nullmessage") {
      if (params.callback != nullptr) {
        params.callback(nullptr, nullptr, std::atoi(rule.args.c_str()), 0, 0);
      }
    } else if (rule.action == "create") {
      CreateFile(Slot(params.out_dir) + rule.args);
    } else if (rule.action == "produce") {
      Produce(entry, params);
    } else if (rule.action == "touch") {
      CreateFile(rule.args);
    } else if (rule.action == "waitfor") {
      WaitFor(rule.args);
    } else if (rule.action == "throw") {
      throw std::runtime_error("test plug-in failure");
    } else if (rule.action == "segv") {
      return true;
    } else if (rule.action == "hang") {
      HangUntilBroken();
    } else if (rule.action == "return") {
      *returned = std::atoi(rule.args.c_str());
      return false;
    }
  }
  return false;
}

[[maybe_unused]] int32_t RunMainEntry(const char* entry, void* params, void* result) {
  int32_t returned = 0;
  if (RunRules(entry, params, result, &returned)) StoreThroughNull();
  return returned;
}

}  // namespace

#ifdef KPTEST_WITH_INVOKEKPC
KPTEST_EXPORT int32_t INVOKEKPC(void* params, void* result) {
  return RunMainEntry("INVOKEKPC", params, result);
}
#endif

#ifdef KPTEST_WITH_INVOKERES
KPTEST_EXPORT int32_t INVOKERES(void* params, void* result) {
  return RunMainEntry("INVOKERES", params, result);
}
#endif

#ifdef KPTEST_WITH_INVOKEHLP
KPTEST_EXPORT int32_t INVOKEHLP(void* params, void* result) {
  return RunMainEntry("INVOKEHLP", params, result);
}
#endif

KPTEST_EXPORT void BREAKCOMPILER(void) {
  Record("BREAKCOMPILER", "");
  {
    const std::lock_guard<std::mutex> lock(break_mutex);
    broken = true;
  }
  break_called.notify_all();
}

KPTEST_EXPORT void LOADKPDLL(const unsigned char* dir) {
  Record("LOADKPDLL", std::to_string(dir[0]) + " " + Hex(dir + 1, dir[0]));
  const char* fail = std::getenv("KPTEST_LOADKPDLL_THROW");
  if (fail != nullptr && std::strcmp(fail, "1") == 0) {
    throw std::runtime_error("test plug-in LOADKPDLL failure");
  }
}

#ifdef KPTEST_WITH_FREEKPDLL
KPTEST_EXPORT void FREEKPDLL(void) { Record("FREEKPDLL", ""); }
#endif

namespace {

__attribute__((destructor)) void RecordUnload() {
  const char* probe = std::getenv("KPTEST_UNLOAD_PROBE");
  if (probe == nullptr || *probe == '\0') return;
  Record("UNLOAD", access(probe, F_OK) == 0 ? "1" : "0");
}

}  // namespace
