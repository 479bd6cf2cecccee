// The build log: one time-stamped record per line, appended to a file that
// holds one run only. Records are not buffered: each one is on disk when
// WriteLine returns, so an aborted build leaves a complete log up to there.
#pragma once

#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/file_system.h"

namespace build {

// "2006.3.7 9:5:3.40" style: no leading zeros; milliseconds from hundredths.
std::string LogTimestamp(const platform::DateTime& time);

class tcLog {
 public:
  // `name` gets its file name part in capitals and ".LOG" unless it already
  // holds ".LOG"; the file is created empty, replacing an earlier one.
  tcLog(std::string_view name, platform::FileSystem& fs, platform::Clock& clock,
        platform::Console& console);
  virtual ~tcLog();

  tcLog(const tcLog&) = delete;
  tcLog& operator=(const tcLog&) = delete;

  void WriteLine(std::string_view text);

  bool Log() const { return recording_; }
  void SetLog(bool on);

  bool WriteScreen() const { return screen_echo_; }
  // The echo is only for a windowed text console; this program runs on the
  // plain console, so it stays off.
  void SetWriteScreen(bool on);

  const std::string& Filenname() const { return file_name_; }

  // Stops recording without the stop record, as when the program ends on an
  // unhandled error and the log object is never released.
  void EndWithoutStopRecord() { recording_ = false; }

 private:
  platform::FileSystem& fs_;
  platform::Clock& clock_;
  platform::Console& console_;
  bool screen_echo_ = false;
  std::string file_name_;
  bool recording_ = false;
};

}  // namespace build
