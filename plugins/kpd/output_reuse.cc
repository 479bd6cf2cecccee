#include "kpd/output_reuse.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <utility>

#include "common/files.h"
#include "common/text_util.h"
#include "common/workers.h"
#include "kpd/ppu_summary.h"

namespace qxkpd {
namespace {

// How many marks a thread more is worth.
constexpr std::size_t kMarksPerHelper = 64;

std::mutex progress_mutex;
std::map<std::string, BuildProgress> progress_by_folder;

// The state of a folder as this library last read or wrote it, kept while
// the library is loaded: the library is the only writer of its state files,
// so while the file is that version it need not be read again.
struct KeptState {
  kpplugin::EntryIdentity key;
  kpplugin::FileVersion version;
  std::string text;
  FolderState state;
};

std::mutex kept_mutex;
std::map<std::string, KeptState> kept_states;  // by output folder

std::string Reason(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

using PpuVersions = std::map<std::string, kpplugin::FileVersion>;

// The version of the .ppu `name` in `ppus`, when that tells it.
const kpplugin::FileVersion* KnownVersion(const PpuVersions* ppus, const std::string& name) {
  if (ppus == nullptr) return nullptr;
  auto found = ppus->find(name);
  return found == ppus->end() ? nullptr : &found->second;
}

// A unit of the request itself: the version of its .ppu.
std::string VersionMark(const std::string& ppu, const kpplugin::FileVersion* known = nullptr) {
  std::optional<kpplugin::FileVersion> version = kpplugin::VersionOf(ppu, known);
  if (!version) return "";
  return "version " + std::to_string(version->modified) + " " + std::to_string(version->size) +
         " " + std::to_string(version->inode);
}

// Any other: the checksums by which fpc decides about the units that use it.
std::string ChecksumMark(const std::string& ppu, const kpplugin::FileVersion* known = nullptr) {
  std::optional<PpuSummary> summary = ReadPpuSummaryOnce(ppu, known);
  if (!summary) return "";
  return "checksums " + std::to_string(summary->checksum) + " " +
         std::to_string(summary->interface_checksum) + " " +
         std::to_string(summary->indirect_checksum);
}

}  // namespace

std::vector<FileStamp> StampFolders(const std::vector<std::string>& folders) {
  std::vector<FileStamp> stamps;
  std::set<std::string> seen;
  for (const std::string& folder : folders) {
    const std::string dir = kpplugin::AbsolutePath(folder);
    if (!seen.insert(kpplugin::JoinPath(dir, "")).second) continue;
    for (const auto& [name, version] :
         kpplugin::RegularFileVersionsIn(dir, kpplugin::ListDirectory(dir))) {
      stamps.push_back({kpplugin::JoinPath(dir, name), version.modified, version.size});
    }
  }
  std::sort(stamps.begin(), stamps.end(),
            [](const FileStamp& a, const FileStamp& b) { return a.path < b.path; });
  stamps.erase(std::unique(stamps.begin(), stamps.end(),
                           [](const FileStamp& a, const FileStamp& b) { return a.path == b.path; }),
               stamps.end());
  return stamps;
}

OutputReuse::OutputReuse(std::string out_dir, std::string request, std::string unit_ext,
                         std::vector<std::string> source_folders, kpplugin::FolderNames* out_names,
                         std::string temp_dir)
    : out_dir_(std::move(out_dir)),
      temp_dir_(std::move(temp_dir)),
      in_sight_(kpplugin::JoinPath(out_dir_, "")),
      out_names_(out_names),
      park_dir_(kpplugin::JoinPath(out_dir_, kParkFolderName)),
      request_(std::move(request)),
      unit_ext_(std::move(unit_ext)) {
  for (const std::string& folder : source_folders) {
    source_folders_.insert(kpplugin::JoinPath(kpplugin::AbsolutePath(folder), ""));
  }
}

OutputReuse::~OutputReuse() {
  if (!in_step_ || !known_version_) return;
  std::optional<kpplugin::EntryIdentity> key = kpplugin::IdentityOf(InSight(kStateFileName));
  if (!key || key->inode != known_version_->inode || key->size != known_version_->size ||
      key->modified != known_version_->modified) {
    return;
  }
  std::lock_guard<std::mutex> lock(kept_mutex);
  kept_states[out_dir_] =
      KeptState{*key, *known_version_, std::move(known_text_), std::move(state_)};
}

std::string OutputReuse::InSight(const std::string& name) const {
  return kpplugin::JoinPath(out_dir_, name);
}

std::string OutputReuse::Parked(const std::string& name) const {
  return kpplugin::JoinPath(park_dir_, name);
}

// Keeps the names of the output folder in step with a file that came or went.
void OutputReuse::Note(const std::string& path, bool present) {
  if (kpplugin::DirName(path) != in_sight_) return;
  if (present) {
    out_names_->Add(kpplugin::BaseName(path));
  } else {
    out_names_->Remove(kpplugin::BaseName(path));
  }
}

bool OutputReuse::Remove(const std::string& path, std::string* error) {
  if (unlink(path.c_str()) == 0 || errno == ENOENT) {
    Note(path, false);
    return true;
  }
  *error = Reason("cannot remove", path);
  return false;
}

bool OutputReuse::Move(const std::string& from, const std::string& to, std::string* error) {
  if (rename(from.c_str(), to.c_str()) == 0) {
    Note(from, false);
    Note(to, true);
    return true;
  }
  *error = Reason("cannot move " + from + " to", to);
  return false;
}

// Every file of the unit: its .ppu, .o and copy, in sight and put away.
bool OutputReuse::Drop(const UnitRecord& unit, std::string* error) {
  std::vector<std::string> names = {unit.ppu, kpplugin::Stem(unit.ppu) + ".o"};
  if (!unit.copy.empty()) names.push_back(unit.copy);
  for (const std::string& name : names) {
    if (!Remove(InSight(name), error) || !Remove(Parked(name), error)) return false;
  }
  return true;
}

bool OutputReuse::Park(UnitRecord* unit, std::string* error) {
  if (mkdir(park_dir_.c_str(), 0755) == 0) {
    out_names_->Add(kParkFolderName, false);
  } else if (errno != EEXIST) {
    *error = Reason("cannot create", park_dir_);
    return false;
  }
  if (!Move(InSight(unit->ppu), Parked(unit->ppu), error)) return false;
  if (unit->copy.empty()) return true;
  if (out_names_->IsRegularFile(unit->copy)) {
    return Move(InSight(unit->copy), Parked(unit->copy), error);
  }
  unit->copy.clear();  // made again when the unit is reached
  return true;
}

bool OutputReuse::Restore(UnitRecord* unit, std::string* error) {
  if (!Move(Parked(unit->ppu), InSight(unit->ppu), error)) return false;
  if (unit->copy.empty()) return true;
  if (kpplugin::IsRegularFile(Parked(unit->copy))) {
    return Move(Parked(unit->copy), InSight(unit->copy), error);
  }
  unit->copy.clear();
  return true;
}

void OutputReuse::RemoveParkFolderWhenEmpty() {
  if (rmdir(park_dir_.c_str()) == 0) out_names_->Remove(kParkFolderName);
}

bool OutputReuse::Save(std::string* error) {
  in_step_ = false;
  std::string text = FormatFolderState(state_);
  // The library is the only writer of the file: while it is the version
  // last read or written here, it holds that text.
  if (known_version_ && text == known_text_ &&
      out_names_->Spellings(kStateFileName) == std::vector<std::string>{kStateFileName} &&
      kpplugin::VersionOf(InSight(kStateFileName)) == known_version_) {
    in_step_ = ReadsBackAsItIs(state_);
    return true;
  }
  kpplugin::FileVersion written;
  if (!kpplugin::WriteFileReplacing(*out_names_, kStateFileName, text, error, &written,
                                    temp_dir_)) {
    return false;
  }
  known_text_ = std::move(text);
  known_version_ = written;
  in_step_ = ReadsBackAsItIs(state_);
  return true;
}

UnitMarks OutputReuse::Marks(const PpuVersions* ppus) const {
  UnitMarks marks;
  marks.elsewhere = [](const std::string& path) { return ChecksumMark(path); };
  marks.unit = [this, ppus](const UnitRecord& unit, bool own) {
    const std::string path = InSight(unit.ppu);
    const kpplugin::FileVersion* known = KnownVersion(ppus, unit.ppu);
    return own ? VersionMark(path, known) : ChecksumMark(path, known);
  };
  return marks;
}

// Whether every unit of the request that its compile reached was compiled
// from sources in its folders only: then the stamps of those folders tell
// every change that fpc would see.
bool OutputReuse::SelfContained(const RequestRecord& record, const PpuVersions& ppus) const {
  for (const auto& [key, mark] : record.reached) {
    auto unit = state_.units.find(key);
    if (unit == state_.units.end() || unit->second.producer != request_) continue;
    if (source_folders_.count(kpplugin::DirName(unit->second.source)) == 0) return false;
    std::optional<PpuSummary> summary =
        ReadPpuSummaryOnce(InSight(unit->second.ppu), KnownVersion(&ppus, unit->second.ppu));
    if (!summary) return false;
    for (const std::string& source : summary->sources) {
      if (source.find('/') != std::string::npos || source.find('\\') != std::string::npos) {
        return false;
      }
    }
  }
  return true;
}

void OutputReuse::NoteProgress(const std::set<std::string>& reached) {
  std::lock_guard<std::mutex> lock(progress_mutex);
  BuildProgress& current = progress_by_folder[out_dir_];
  current.requests.insert(request_);
  current.reached.insert(reached.begin(), reached.end());
}

bool OutputReuse::Prepare(const RequestRecord& now, bool may_skip, std::string* error) {
  in_step_ = false;
  bool kept = false;
  {
    std::optional<kpplugin::EntryIdentity> key = kpplugin::IdentityOf(InSight(kStateFileName));
    std::lock_guard<std::mutex> lock(kept_mutex);
    auto found = kept_states.find(out_dir_);
    if (found != kept_states.end()) {
      if (key && found->second.key == *key) {
        state_ = std::move(found->second.state);
        known_text_ = std::move(found->second.text);
        known_version_ = found->second.version;
        kept = true;
      }
      kept_states.erase(found);
    }
  }
  if (!kept) {
    std::string text;
    std::optional<FolderState> state;
    std::optional<kpplugin::FileVersion> version;
    if (kpplugin::ReadWholeFile(InSight(kStateFileName), &text, &version)) {
      state = ParseFolderState(text);
      known_text_ = std::move(text);
      known_version_ = version;
    }
    state_ = state.value_or(FolderState());
  }

  BuildProgress progress;
  {
    std::lock_guard<std::mutex> lock(progress_mutex);
    BuildProgress& current = progress_by_folder[out_dir_];
    // A request that comes again begins the next build.
    if (current.requests.count(request_) != 0) current = BuildProgress();
    progress = current;
  }

  FolderListing listing;
  out_names_->ForEachName([&](const std::string& name) {
    const bool ppu = kpplugin::EndsWithIgnoreCase(name, ".ppu");
    const bool copy = kpplugin::EndsWithIgnoreCase(name, unit_ext_);
    if ((!ppu && !copy) || !out_names_->IsRegularFile(name)) return;
    if (ppu) listing.ppus.insert(name);
    if (copy) listing.copies.insert(name);
  });
  for (const std::string& name : kpplugin::ListDirectory(park_dir_)) listing.parked.insert(name);

  // The sources of a folder's units lie in a few folders.
  kpplugin::RegularFileLookup files;
  std::vector<std::string> sources;
  for (const auto& [key, unit] : state_.units) {
    if (!unit.source.empty()) sources.push_back(unit.source);
  }
  files.LookAhead(sources);
  Housekeeping plan =
      PlanBeforeCompile(&state_, listing, request_, now, progress,
                        [&files](const std::string& path) { return files.IsRegularFile(path); });
  for (const std::string& ppu : plan.unknown_ppus) {
    const std::string stem = kpplugin::Stem(ppu);
    std::vector<std::string> doomed = {ppu};
    for (const std::string& name : out_names_->Spellings(stem + ".o")) doomed.push_back(name);
    for (const std::string& name : out_names_->Spellings(stem + unit_ext_)) doomed.push_back(name);
    for (const std::string& name : doomed) {
      if (!Remove(InSight(name), error)) return false;
    }
  }
  for (const std::string& name : plan.unknown_copies) {
    if (!Remove(InSight(name), error)) return false;
  }
  for (const std::string& name : plan.unknown_parked) {
    const std::string path = Parked(name);
    if (kpplugin::IsDirectory(path)) {
      kpplugin::RemoveTree(path);
    } else if (!Remove(path, error)) {
      return false;
    }
  }
  for (const UnitRecord& unit : plan.dropped) {
    if (!Drop(unit, error)) return false;
  }
  for (UnitRecord& unit : plan.to_park) {
    UnitRecord& recorded = state_.units[UnitKey(unit.ppu)];
    if (!Park(&recorded, error)) return false;
  }
  for (UnitRecord& unit : plan.to_restore) {
    UnitRecord& recorded = state_.units[UnitKey(unit.ppu)];
    if (!Restore(&recorded, error)) return false;
  }
  RemoveParkFolderWhenEmpty();
  up_to_date_ =
      may_skip && plan.last && LastCompileHolds(state_, request_, *plan.last, now, Marks());
  if (up_to_date_) {
    state_.requests[request_] = *plan.last;
    std::set<std::string> reached;
    for (const auto& [key, mark] : plan.last->reached) reached.insert(key);
    NoteProgress(reached);
  }
  return Save(error);
}

bool OutputReuse::Finish(const std::vector<WrittenUnit>& written,
                         const std::optional<OpenedUnits>& opened,
                         const std::set<std::string>& compiled, bool succeeded,
                         const std::function<std::string(const UnitRecord&)>& copy_name,
                         const PpuVersions& ppus, std::string* error) {
  in_step_ = false;
  AfterCompile after = RecordAfterCompile(&state_, request_, written, opened, compiled, succeeded);
  // A copy of a .ppu that fpc rewrote without the compile being placed is stale.
  for (const WrittenUnit& unit : written) {
    if (!unit.copy.empty()) continue;
    for (const std::string& name : out_names_->Spellings(kpplugin::Stem(unit.ppu) + unit_ext_)) {
      if (!Remove(InSight(name), error)) return false;
    }
  }
  for (const UnitRecord& unit : after.dropped) {
    if (!Drop(unit, error)) return false;
  }
  for (const std::string& key : after.need_copy) {
    UnitRecord& unit = state_.units[key];
    const std::string name = copy_name(unit);
    if (!kpplugin::CopyFileReplacing(InSight(unit.ppu), *out_names_, name, error)) return false;
    unit.copy = name;
  }
  for (UnitRecord& unit : after.to_park) {
    if (!Park(&state_.units[UnitKey(unit.ppu)], error)) return false;
  }
  RemoveParkFolderWhenEmpty();
  RequestRecord& record = state_.requests[request_];
  const UnitMarks marks = Marks(&ppus);
  // A mark may read a .ppu file, or look at one of another folder: they are
  // taken several at once.
  std::vector<std::function<void()>> markings;
  for (auto& [key, mark] : record.reached) {
    const UnitRecord& unit = state_.units[key];
    markings.push_back([&marks, &unit, &mark = mark, own = unit.producer == request_] {
      mark = marks.unit(unit, own);
    });
  }
  for (auto& [path, mark] : record.elsewhere) {
    markings.push_back([&marks, &path = path, &mark = mark] { mark = marks.elsewhere(path); });
  }
  kpplugin::ForEachOnWorkers(markings.size(), kMarksPerHelper,
                             [&markings](std::size_t i) { markings[i](); });
  record.self_contained = succeeded && SelfContained(record, ppus);
  NoteProgress(after.reached);
  return Save(error);
}

}  // namespace qxkpd
