// The build log: one time-stamped record per line, appended to a file that
// holds one run only. Records are not buffered: each one is on disk when
// WriteLine returns, so an aborted build leaves a complete log up to there.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/file_system.h"

namespace build {

// "2006.3.7 9:5:3.40" style: no leading zeros; milliseconds from hundredths.
std::string LogTimestamp(const platform::DateTime& time);

// How the constructor takes its name.
enum class LogName {
  kDesigned,  // the file name part in capitals, ".LOG" added unless it holds one
  kAsGiven,   // exactly as given (a name the user chose)
};

// The full path of the log file that the constructor makes for `name`; the
// empty text when no full path can be formed.
std::string LogFileName(std::string_view name, platform::FileSystem& fs,
                        LogName naming = LogName::kDesigned);

class tcLog {
 public:
  // The file is LogFileName(name, naming), created empty, replacing an
  // earlier one; a relative name is taken against the current directory.
  tcLog(std::string_view name, platform::FileSystem& fs, platform::Clock& clock,
        platform::Console& console, LogName naming = LogName::kDesigned);
  virtual ~tcLog();  // Stop()

  tcLog(const tcLog&) = delete;
  tcLog& operator=(const tcLog&) = delete;

  // A record holds 255 characters at most; with `whole` it keeps them all
  // (a library's command line, whose paths are never cut).
  void WriteLine(std::string_view text, bool whole = false);

  bool Log() const { return recording_; }
  void SetLog(bool on);

  bool WriteScreen() const { return screen_echo_; }
  // The echo is only for a windowed text console; this program runs on the
  // plain console, so it stays off.
  void SetWriteScreen(bool on);

  const std::string& Filenname() const { return file_name_; }

  // Stops recording without the stop record, as when the program ends on an
  // unhandled error and the log object is never released.
  void EndWithoutStopRecord() {
    recording_ = false;
    stopped_ = true;
  }

  // Writes the stop record, once: the destructor then writes none. Lets the
  // owner learn after the last record whether the file holds them all.
  void Stop();

  // Empty while every record written reached the file; otherwise the
  // system's reason why the first lost one was lost. A lost record is no
  // error of the build: the owner only says so in the end.
  const std::optional<std::string>& Loss() const { return loss_; }
  // The name as the constructor got it, for a file name that could not be
  // formed.
  const std::string& GivenName() const { return given_name_; }
  // Whether any record reached the file.
  bool WroteRecord() const { return wrote_record_; }

 private:
  void NoteLoss(std::string reason);

  platform::FileSystem& fs_;
  platform::Clock& clock_;
  platform::Console& console_;
  bool screen_echo_ = false;
  std::string file_name_;
  bool recording_ = false;
  bool stopped_ = false;
  std::string given_name_;
  std::optional<std::string> loss_;
  bool wrote_record_ = false;
};

}  // namespace build
