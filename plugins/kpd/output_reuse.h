// The reuse of earlier compiles in one output folder: its state file read
// and written, and the folder put in order before fpc runs and after.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/files.h"
#include "common/folder_names.h"
#include "kpd/reuse_state.h"

namespace qxkpd {

// The stamps of the regular files directly in `folders` (each folder once),
// in the order of their paths.
std::vector<FileStamp> StampFolders(const std::vector<std::string>& folders);

class OutputReuse {
 public:
  // `out_dir` as found on disk; `request` names the main source; `unit_ext`
  // is the extension of the build's copies (".KPU"); `source_folders` are
  // the folders the request's sources are found in. `out_names` holds the
  // names of the output folder, which this object keeps in step with what it
  // removes, moves and writes there; the caller reads them again after fpc
  // ran.
  // `temp_dir`, when given, is a small folder in `out_dir` (the compile's
  // work directory) where the state file is written before it takes its place.
  OutputReuse(std::string out_dir, std::string request, std::string unit_ext,
              std::vector<std::string> source_folders, kpplugin::FolderNames* out_names,
              std::string temp_dir = "");
  // Keeps the state for the next compile into the folder while it is what
  // the state file holds.
  ~OutputReuse();
  OutputReuse(const OutputReuse&) = delete;
  OutputReuse& operator=(const OutputReuse&) = delete;

  // Before fpc runs: reads the state (a folder without one, or with one that
  // cannot be read, holds nothing that can be reused) and puts the folder in
  // order for this compile. With `may_skip` (a unit, whose units are all
  // found in the output folder and its own folders), a request whose last
  // compile still holds is done: UpToDate() tells. False, with `error`, when
  // a file cannot be removed or moved, or the state cannot be written.
  bool Prepare(const RequestRecord& now, bool may_skip, std::string* error);
  bool UpToDate() const { return up_to_date_; }

  // After fpc ran (and the outputs were placed, when it succeeded): records
  // what it wrote and reached, makes the copies the reached units of this
  // request lack (named by `copy_name`), and puts away what it no longer
  // reaches. `ppus` holds the versions of the .ppu files of the folder as
  // fpc left them, which nothing here changes.
  bool Finish(const std::vector<WrittenUnit>& written, const std::optional<OpenedUnits>& opened,
              const std::set<std::string>& compiled, bool succeeded,
              const std::function<std::string(const UnitRecord&)>& copy_name,
              const std::map<std::string, kpplugin::FileVersion>& ppus, std::string* error);

 private:
  std::string InSight(const std::string& name) const;
  std::string Parked(const std::string& name) const;
  void Note(const std::string& path, bool present);
  bool Remove(const std::string& path, std::string* error);
  bool Move(const std::string& from, const std::string& to, std::string* error);
  bool Drop(const UnitRecord& unit, std::string* error);
  bool Park(UnitRecord* unit, std::string* error);
  bool Restore(UnitRecord* unit, std::string* error);
  void RemoveParkFolderWhenEmpty();
  bool Save(std::string* error);
  // `ppus`, when given, tells the versions of .ppu files of the folder.
  UnitMarks Marks(const std::map<std::string, kpplugin::FileVersion>* ppus = nullptr) const;
  bool SelfContained(const RequestRecord& record,
                     const std::map<std::string, kpplugin::FileVersion>& ppus) const;
  void NoteProgress(const std::set<std::string>& reached);

  std::string out_dir_;
  std::string temp_dir_;
  std::string in_sight_;  // `out_dir_` ending in "/"
  kpplugin::FolderNames* out_names_;
  std::string park_dir_;
  std::string request_;
  std::string unit_ext_;
  std::set<std::string> source_folders_;  // each ending in "/"
  FolderState state_;
  bool up_to_date_ = false;
  // The text of the state file as last read or written here, and the
  // version of the file that held it.
  std::string known_text_;
  std::optional<kpplugin::FileVersion> known_version_;
  // `state_` is what the state file holds, as `known_text_`.
  bool in_step_ = false;
};

}  // namespace qxkpd
