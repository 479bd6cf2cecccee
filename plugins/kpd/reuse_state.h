// What an output folder holds from earlier compiles, and what a compile may
// reuse of it. fpc leaves its .ppu and .o files in the output folder and
// recompiles on its own what changed or depends on what changed; what it
// cannot know (a unit whose source is gone, a changed compiler or command
// line, a change within the second of a file's recorded time) and what a
// compile into an emptied folder would not see (units that no compile of
// this build has reached yet) are kept here. plugins/README.md, "Reuse of
// earlier compiles", describes the rules.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace qxkpd {

// The state file and the folder of the units put out of sight, both in the
// output folder.
inline constexpr char kStateFileName[] = ".QXKPD10.state";
inline constexpr char kParkFolderName[] = ".QXKPD10.parked";

// What a file held when it was looked at: the hash of its bytes, and its
// status, which lets a later look that finds the same status take the hash
// on its word (see StatusVouches).
struct FileStamp {
  std::string path;
  long long modified = 0;  // nanoseconds
  long long size = 0;
  long long changed = 0;  // nanoseconds
  uint64_t inode = 0;
  std::string hash = {};  // of its contents (kpplugin::ContentHash); empty when not taken
  long long taken = 0;    // when it was looked at, nanoseconds
  bool operator==(const FileStamp&) const = default;
};

// How close to the look a file's change may lie before its status no longer
// vouches for its contents: a file written in the same tick of the file
// system's clock as the look (the system's coarse clock, a tick of at most
// 10 ms), or in the same second where times are whole seconds (2 seconds on
// FAT), can change again without its status changing.
inline constexpr long long kStampGranularity = 50'000'000LL;
inline constexpr long long kStampGranularityWholeSeconds = 2'000'000'000LL;

// Whether a file whose status is now `now` holds what `before` recorded:
// the same inode, size and both times, changed long enough before the
// look. Otherwise it is hashed again.
bool StatusVouches(const FileStamp& before, const FileStamp& now);

// Whether two stamps tell the same contents: the same size and hash (or,
// for stamps without hashes, the same modification time).
bool SameContent(const FileStamp& a, const FileStamp& b);

// The stamp of a place where fpc could have found a file and found none:
// a file that comes there later is seen.
FileStamp AbsentStamp(std::string path);
bool IsAbsent(const FileStamp& stamp);

// One request (one main source) that compiled into the folder.
struct RequestRecord {
  // Everything that decides how fpc compiles: the compiler and its files,
  // the whole command line. Another identity compiles from scratch.
  std::string identity;
  // The files of the folders its sources are found in, as they were when its
  // last compile began, and the other files that fpc read for its own units
  // (named in their .ppu files with a folder).
  std::vector<FileStamp> files;
  // What else its last compile read: the files fpc opened in the folders it
  // was given besides the sources and the units of the output folder, and
  // the names in its library folders other than the output folder (a stamp
  // of the folder, its path ending in "/", whose hash is that of the sorted
  // names). Only whether the request is up to date rests on them.
  std::vector<FileStamp> inputs;
  // The program or library it made, by its name in the output folder; no
  // name for a unit.
  FileStamp product;
  // What its last compile loaded or wrote, each with its mark (see
  // UnitMark): the units of this folder by UnitKey, the .ppu files of other
  // folders by path.
  std::map<std::string, std::string> reached;
  std::map<std::string, std::string> elsewhere;
  bool known = true;            // what fpc opened was known; if not, the next compile starts afresh
  bool succeeded = false;       // the last compile placed its outputs
  bool self_contained = false;  // the sources of its units all lie in its own folders
  bool operator==(const RequestRecord&) const = default;
};

// One unit whose .ppu lies in the folder (or out of sight).
struct UnitRecord {
  std::string ppu;       // "KpSystem.ppu", as fpc named it
  std::string producer;  // the request whose fpc wrote it
  std::string source;    // the source fpc compiled it from
  std::string copy;      // the build's copy ("KpSystem.KPU"); empty when it has none
  bool parked = false;   // the .ppu, its .o and copy lie in the park folder
  // The files of the unit as the compile that wrote them left them, by
  // name: its .ppu, its .o (when fpc wrote one) and its copy. A unit whose
  // files are not these is not reused.
  std::vector<FileStamp> outputs = {};
  bool operator==(const UnitRecord&) const = default;
};

struct FolderState {
  std::map<std::string, RequestRecord> requests;  // by main source
  std::map<std::string, UnitRecord> units;        // by UnitKey
  bool operator==(const FolderState&) const = default;
};

// The key of a unit: the name of its .ppu without extension, in lower case
// (fpc matches unit names without regard to case).
std::string UnitKey(std::string_view ppu_name);

std::string FormatFolderState(const FolderState& state);
// Nothing for a text that is not a state of this form.
std::optional<FolderState> ParseFolderState(std::string_view text);
// Whether ParseFolderState(FormatFolderState(`state`)) gives `state` again:
// so when every unit is kept under the UnitKey of its .ppu.
bool ReadsBackAsItIs(const FolderState& state);

// Whether a file may have changed since `before` without fpc seeing it: fpc
// compares the times of sources in whole seconds, and uses a unit whose
// include file is gone. So a file gone, or other contents with a time in
// the same second (also a time put back, as `touch -r` does), or a file
// where there was none (it may be found before the one fpc read).
bool ChangedUnseenByFpc(const FileStamp& before, const std::optional<FileStamp>& now);

// The build in progress in one folder: the requests that compiled into it,
// and the units their compiles reached (loaded or wrote). Kept in memory
// for as long as the library is loaded; a request that comes again begins
// the next build.
struct BuildProgress {
  std::set<std::string> requests;
  std::set<std::string> reached;  // UnitKeys
};

// What the folder holds: the .ppu files and the build's copies in it, and
// the files in the park folder.
struct FolderListing {
  std::set<std::string> ppus;
  std::set<std::string> copies;
  std::set<std::string> parked;
};

// What to do to the folder before fpc runs, in this order.
struct Housekeeping {
  std::vector<std::string> unknown_ppus;    // no record: the .ppu, its .o and copy go
  std::vector<std::string> unknown_copies;  // copies of no unit in sight
  std::vector<std::string> unknown_parked;  // files of the park folder without a record
  std::vector<UnitRecord> dropped;          // every file of each goes
  std::vector<UnitRecord> to_park;          // out of sight
  std::vector<UnitRecord> to_restore;       // back in sight
  // The record of the request's last compile, when this one may reuse it.
  std::optional<RequestRecord> last;
};

// Plans the folder for a compile of `request`, which comes with `now` (its
// identity and the files of its folders as they are), and brings `state` up
// to date with the plan: a compile sees the units that this build's earlier
// compiles reached and those that its own last compile wrote, no others, as
// it would in a folder emptied at the start of the build. The units of
// `request` are dropped (the request starts from scratch) when its identity
// differs, a file of its folders changed unseen, or a unit its last compile
// reached is out of sight now or gone from another folder (fpc would take
// the .ppu files that use it and fail on them, where a compile from the
// sources fails at their uses clauses). Units whose source is gone are
// dropped, and so are records that do not match the folder. `file_exists`
// tells whether a source or a .ppu of another folder is there.
Housekeeping PlanBeforeCompile(FolderState* state, const FolderListing& listing,
                               const std::string& request, const RequestRecord& now,
                               const BuildProgress& progress,
                               const std::function<bool(const std::string&)>& file_exists);

// What the reuse of a compile's results rests on, for a unit or a .ppu: a
// unit of the request itself by the version of its .ppu (nobody else wrote
// it), any other by the checksums that fpc compares. Empty when it cannot be
// told.
struct UnitMarks {
  std::function<std::string(const UnitRecord& unit, bool own)> unit;
  std::function<std::string(const std::string& ppu_path)> elsewhere;
};

// Whether the last compile of `request` (`last`, from the plan) still holds
// after the folder was put in order, so that fpc need not run: it succeeded
// on sources that all lie in its folders, those folders hold the same files,
// the other files it read are as they were, and every unit it reached
// carries the same mark (and its copy, for its own units). Whether its
// program or library is still in place the caller tells. `now` is the record of this compile. Then
// fpc would compile nothing but the main unit again, into the same bytes.
bool LastCompileHolds(const FolderState& state, const std::string& request,
                      const RequestRecord& last, const RequestRecord& now, const UnitMarks& marks);

// A unit whose .ppu fpc wrote in this compile.
struct WrittenUnit {
  std::string ppu;
  std::string source;
  std::string copy;  // empty after a failed compile: the copy goes
};

struct AfterCompile {
  std::set<std::string> reached;       // UnitKeys
  std::vector<UnitRecord> to_park;     // units of the request that a failed compile did not reach
  std::vector<UnitRecord> dropped;     // every file of each goes
  std::vector<std::string> need_copy;  // UnitKeys of reached units of the request without a copy
};

// The .ppu files a compile of fpc opened: those of the output folder by
// name, those of other folders by path.
struct OpenedUnits {
  std::set<std::string> here;
  std::set<std::string> elsewhere;
  std::set<std::string> files;  // every file opened in the folders fpc was given, by path
};

// Records the compile of `request` in `state`, the marks of what it reached
// still empty. `opened` is nothing when it is not known what fpc opened:
// every unit in sight then counts as reached. `compiled` holds the UnitKeys
// of the modules of fpc's "Compiling" lines. Units of the request that the
// compile did not reach are dropped (after a failed compile, which may have
// stopped short of them, put out of sight); after a failed compile the units
// it began but did not write are dropped too, as they would be missing from
// an emptied folder.
AfterCompile RecordAfterCompile(FolderState* state, const std::string& request,
                                const std::vector<WrittenUnit>& written,
                                const std::optional<OpenedUnits>& opened,
                                const std::set<std::string>& compiled, bool succeeded);

}  // namespace qxkpd
