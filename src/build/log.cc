/*
 * Forms the log's path and writes its records. The constructor empties the file and writes the
 * start record, WriteLine appends each further one, and Stop, called by the owner or the
 * destructor, writes the last. Failures to create or append do not reach the caller; they end in
 * NoteLoss, which the owner reads through Loss.
 */
#include "build/log.h"

#include "platform/ascii_case.h"
#include "platform/short_text.h"

namespace build {

namespace {

// The file name part of `name` in capitals; the directory keeps its spelling.
std::string CapitalizeFileName(std::string_view name) {
  const std::size_t slash = name.rfind('/');
  const std::size_t start = slash == std::string_view::npos ? 0 : slash + 1;
  return std::string(name.substr(0, start)) + platform::UpperAscii(name.substr(start));
}

}  // namespace

std::string LogTimestamp(const platform::DateTime& t) {
  // Hundredths times ten are milliseconds, unpadded: 4 hundredths print as ".40". The fields vary
  // in width, so records do not sort by time as text.
  return std::to_string(t.year) + "." + std::to_string(t.month) + "." + std::to_string(t.day) +
         " " + std::to_string(t.hour) + ":" + std::to_string(t.minute) + ":" +
         std::to_string(t.second) + "." + std::to_string(t.hundredths * 10);
}

std::string LogFileName(std::string_view name, platform::FileSystem& fs, LogName naming) {
  std::string file(name);
  if (naming == LogName::kDesigned) {
    // Capitals come first so that the search below also matches a lower-case ending: "b.log"
    // becomes "B.LOG", with nothing added.
    file = CapitalizeFileName(name);
    if (file.find(".LOG") == std::string::npos) file += ".LOG";
  }
  return fs.FullPath(file);
}

tcLog::tcLog(std::string_view name, platform::FileSystem& fs, platform::Clock& clock,
             platform::Console& console, LogName naming)
    : fs_(fs), clock_(clock), console_(console), given_name_(name) {
  file_name_ = LogFileName(name, fs_, naming);
  // Must be on before the start record, which WriteLine would otherwise drop.
  recording_ = true;
  SetWriteScreen(true);
  if (file_name_.empty()) {
    NoteLoss("no full path can be formed for it");
  } else if (!fs_.WriteFile(file_name_, "")) {
    NoteLoss(fs_.LastError());
  }
  WriteLine("Log gestartet: " + file_name_);
}

tcLog::~tcLog() { Stop(); }

void tcLog::Stop() {
  if (stopped_) return;
  WriteLine("Log gestoppt: " + file_name_);
  stopped_ = true;
}

void tcLog::WriteLine(std::string_view text, bool whole) {
  if (!recording_) return;
  static constexpr std::string_view kLineEnd = "\r\n";
  std::string record = LogTimestamp(clock_.Now()) + ": ";
  record += text;
  // A record holds 255 characters at most; the line end is kept so that the
  // file stays one record per line.
  if (!whole && record.size() + kLineEnd.size() > platform::kMaxText)
    record.resize(platform::kMaxText - kLineEnd.size());
  if (screen_echo_) {
    console_.WriteLine("Log:" + record);
  }
  record += kLineEnd;
  if (file_name_.empty()) return;  // lost, as noted when the log was made
  if (fs_.AppendFile(file_name_, record)) {
    wrote_record_ = true;
  } else {
    NoteLoss(fs_.LastError());
  }
}

void tcLog::NoteLoss(std::string reason) {
  // The first reason stays, so a failed creation is not hidden by the failed appends after it.
  if (!loss_) loss_ = std::move(reason);
}

void tcLog::SetLog(bool on) {
  // Recording is forced on for the switch record itself, so that it is written whichever way the
  // log is turned.
  recording_ = true;
  WriteLine(on ? "Log: Eingeschaltet" : "Log: Ausgeschaltet");
  recording_ = on;
}

void tcLog::SetWriteScreen(bool /*on*/) { screen_echo_ = false; }

}  // namespace build
