// The reuse of earlier compiles in one output folder: its state file read
// and written, and the folder put in order before fpc runs and after.
#pragma once

#include <sys/stat.h>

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

// The stamps of the regular files directly in `folders` (each folder once)
// and of the files `extra` (an AbsentStamp for each that is not there), in
// the order of their paths.
// A file whose status still vouches for its stamp in `previous`, or for one
// hashed earlier while the library is loaded, keeps that stamp; every other
// is hashed. Links are followed: a source may be one.
// Files whose names begin with "." are left out with `hidden` false.
std::vector<FileStamp> StampFiles(const std::vector<std::string>& folders,
                                  const std::vector<std::string>& extra,
                                  const std::vector<FileStamp>& previous, bool hidden = true);

// The stamp of the regular file `name` of the folder `dir`, never through a
// link; `previous` as for StampFiles. Nothing for a missing entry or one
// that is no regular file. `full_path`, when given, names the file for the
// stamps hashed earlier while the library is loaded, which vouch as
// `previous` does.
// `status`, when given, is what a look at the entry found just now.
std::optional<FileStamp> StampEntry(int dir, const std::string& name,
                                    const FileStamp* previous = nullptr,
                                    const std::string& full_path = "",
                                    const struct stat* status = nullptr);

// Clears the output folder of what could turn the library's writes and
// removals against other places: every link in it goes (as a link; what it
// points at stays as it is), and so does any other entry that is no regular
// file where fpc or the library writes one (a unit's .ppu, .o or .s, a copy
// with `unit_ext`, the state file; the park folder when it is no folder), and
// such a file when it has another name as well (a hard link).
// False, with `error` naming it, for a folder where such a file belongs.
bool TidyOutputFolder(kpplugin::FolderNames& names, const std::string& unit_ext,
                      std::string* error);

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
  // `real_name` turns a file name that fpc recorded in a .ppu (through the
  // short names of long folders) into the real one.
  OutputReuse(std::string out_dir, std::string request, std::string unit_ext,
              std::vector<std::string> source_folders, kpplugin::FolderNames* out_names,
              std::string temp_dir = "",
              std::function<std::string(const std::string&)> real_name = nullptr);
  // Keeps the state for the next compile into the folder while it is what
  // the state file holds.
  ~OutputReuse();
  OutputReuse(const OutputReuse&) = delete;
  OutputReuse& operator=(const OutputReuse&) = delete;

  // The library folders of the request other than the output folder: which
  // files they hold is part of what its compile read.
  void SetLibraryFolders(std::vector<std::string> folders);
  // The name of the program or library that the request makes in the output
  // folder (none for a unit). It is kept while the request is up to date,
  // and removed before fpc runs otherwise: fpc links it anew, and a failed
  // compile leaves none.
  void SetProduct(std::string name) { product_ = std::move(name); }

  // Before fpc runs: reads the state (a folder without one, or with one that
  // cannot be read, holds nothing that can be reused), stamps the files of
  // the request's folders and those its last compile read elsewhere (into
  // `now.files`), drops every unit whose files are not as its compile left
  // them, and puts the folder in order for this compile. With `may_skip` (a unit, whose units are
  // all found in the output folder and its own folders), a request whose last compile still holds
  // is done: UpToDate() tells, and the state is saved; otherwise Finish saves it. False, with
  // `error`, when a file cannot be removed or moved, or the state cannot be written.
  bool Prepare(RequestRecord now, bool may_skip, std::string* error);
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
  // Where a file of `unit` lies: in sight or in the park folder.
  std::string FullPath(const UnitRecord& unit, const std::string& name) const;
  bool OpenPark(bool create, std::string* error);
  bool RemoveInSight(const std::string& name, std::string* error);
  bool RemoveParked(const std::string& name, std::string* error);
  bool MoveEntry(const std::string& name, bool to_park, std::string* error);
  bool Drop(const UnitRecord& unit, std::string* error);
  std::vector<std::optional<FileStamp>> LookAtOutputs(const UnitRecord& unit) const;
  bool OutputsIntact(UnitRecord* unit, std::vector<std::optional<FileStamp>> found,
                     std::string* error);
  void MarkOutputs(UnitRecord* unit);
  void RestampOutputs(UnitRecord* unit);
  std::vector<std::string> ReadElsewhere(const RequestRecord& record) const;
  std::vector<std::string> OtherInputs(const OpenedUnits& opened) const;
  bool ProductIntact(const RequestRecord& last, FileStamp* now) const;
  bool RemoveProduct(std::string* error);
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
  int out_fd_ = -1;   // the output folder
  int park_fd_ = -1;  // its park folder, while it is open
  std::function<std::string(const std::string&)> real_name_;
  std::string temp_dir_;
  std::string in_sight_;  // `out_dir_` ending in "/"
  kpplugin::FolderNames* out_names_;
  std::string park_dir_;
  std::string request_;
  std::string unit_ext_;
  std::set<std::string> source_folders_;   // each ending in "/"
  std::set<std::string> library_folders_;  // each ending in "/"
  std::string product_;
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
