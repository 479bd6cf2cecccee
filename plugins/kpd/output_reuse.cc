#include "kpd/output_reuse.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <utility>

#include "common/content_hash.h"
#include "common/entries_at.h"
#include "common/files.h"
#include "common/text_util.h"
#include "common/workers.h"
#include "kpd/include_names.h"
#include "kpd/ppu_summary.h"

namespace qxkpd {
namespace {

// A state file larger than this is no state of this library (one of a
// thousand units takes about a megabyte): it is not read, and nothing is reused.
constexpr std::size_t kMostStateBytes = 256u << 20;

// How many marks (or stamps of files, most of them only looked at) a thread
// more is worth.
constexpr std::size_t kMarksPerHelper = 16;
// How many units whose files are stamped (each file looked at, some hashed)
// a thread more is worth.
constexpr std::size_t kUnitsPerHelper = 16;

// Held just long enough to copy or update an entry, with no file work inside.
std::mutex progress_mutex;
// By output folder: the requests seen in the current build and the keys of the units they reached.
std::map<std::string, BuildProgress> progress_by_folder;

// The state of a folder as this library last read or wrote it, kept while
// the library is loaded: the library is the only writer of its state files,
// so while the file is that version it need not be read again.
struct KeptState {
  // The identity of the state file when the entry was kept; Prepare uses the entry only while the
  // file still has it.
  kpplugin::EntryIdentity key;
  kpplugin::FileVersion version;
  std::string text;
  FolderState state;
};

// Prepare moves an entry out under this lock and erases it, so two objects never work on one kept
// state.
std::mutex kept_mutex;
std::map<std::string, KeptState> kept_states;  // by output folder

// Takes the cause from errno, so it has to follow the failed call before another one overwrites
// it.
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
  // Time and inode are part of the mark, so a .ppu rewritten with the same content can get a new
  // one, where ChecksumMark would give the same. A file that cannot be looked at gives an empty
  // mark.
  std::optional<kpplugin::FileVersion> version = kpplugin::VersionOf(ppu, known);
  if (!version) return "";
  return "version " + std::to_string(version->modified) + " " + std::to_string(version->size) +
         " " + std::to_string(version->inode);
}

// Any other: the checksums by which fpc decides about the units that use it.
std::string ChecksumMark(const std::string& ppu, const kpplugin::FileVersion* known = nullptr) {
  // The leading word keeps the two forms apart: a "checksums" mark never equals a "version" mark,
  // even if the numbers agree.
  std::optional<PpuSummary> summary = ReadPpuSummaryOnce(ppu, known);
  if (!summary) return "";
  return "checksums " + std::to_string(summary->checksum) + " " +
         std::to_string(summary->interface_checksum) + " " +
         std::to_string(summary->indirect_checksum);
}

long long Now() {
  timespec clock;
  clock_gettime(CLOCK_REALTIME, &clock);
  return clock.tv_sec * 1'000'000'000LL + clock.tv_nsec;
}

FileStamp StatusStamp(const std::string& path, const struct stat& st) {
  FileStamp stamp;
  stamp.path = path;
  stamp.modified = st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec;
  stamp.size = st.st_size;
  stamp.changed = st.st_ctim.tv_sec * 1'000'000'000LL + st.st_ctim.tv_nsec;
  stamp.inode = st.st_ino;
  return stamp;
}

// The stamps hashed while the library is loaded, by full path: a file that
// one compile hashed (a unit it wrote, a source of a folder that another
// request shares) is not hashed again by the next while its status vouches
// for the stamp.
std::mutex hashed_mutex;
std::map<std::string, FileStamp> hashed_stamps;

std::optional<FileStamp> HashedBefore(const std::string& full_path, const FileStamp& now) {
  std::lock_guard<std::mutex> lock(hashed_mutex);
  auto found = hashed_stamps.find(full_path);
  if (found == hashed_stamps.end() || !StatusVouches(found->second, now)) return std::nullopt;
  FileStamp stamp = found->second;
  stamp.path = now.path;
  return stamp;
}

void NoteHashed(const std::string& full_path, const FileStamp& stamp) {
  std::lock_guard<std::mutex> lock(hashed_mutex);
  hashed_stamps[full_path] = stamp;
}

// The stamp of `name` in `dir` (a link followed with `follow`), named
// `path`, hashed unless `previous` or a stamp hashed before under
// `full_path` vouches for it.
std::optional<FileStamp> Stamp(int dir, const std::string& name, const std::string& path,
                               const std::string& full_path, bool follow, const FileStamp* previous,
                               const struct stat* status = nullptr) {
  struct stat st;
  if (status != nullptr) {
    st = *status;
  } else if (fstatat(dir, name.c_str(), &st, follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode)) return std::nullopt;
  FileStamp stamp = StatusStamp(path, st);
  if (previous != nullptr && StatusVouches(*previous, stamp)) return *previous;
  if (!full_path.empty()) {
    if (std::optional<FileStamp> known = HashedBefore(full_path, stamp)) return known;
  }
  const long long taken = Now();
  std::optional<std::string> hash = kpplugin::HashFileAt(dir, name, follow, &st);
  if (!hash) return std::nullopt;
  stamp = StatusStamp(path, st);
  stamp.hash = std::move(*hash);
  stamp.taken = taken;
  if (!full_path.empty()) NoteHashed(full_path, stamp);
  return stamp;
}

bool EndsWithAnyOf(const std::string& name, std::initializer_list<std::string_view> ends) {
  for (std::string_view end : ends) {
    if (kpplugin::EndsWithIgnoreCase(name, end)) return true;
  }
  return false;
}

}  // namespace

std::vector<FileStamp> StampFiles(const std::vector<std::string>& folders,
                                  const std::vector<std::string>& extra,
                                  const std::vector<FileStamp>& previous, bool hidden) {
  std::map<std::string, const FileStamp*> before;
  for (const FileStamp& stamp : previous) before[stamp.path] = &stamp;
  auto previous_of = [&before](const std::string& path) -> const FileStamp* {
    auto found = before.find(path);
    return found == before.end() ? nullptr : found->second;
  };
  std::vector<std::string> paths;
  std::set<std::string> seen;
  for (const std::string& folder : folders) {
    const std::string dir = kpplugin::AbsolutePath(folder);
    if (!seen.insert(kpplugin::JoinPath(dir, "")).second) continue;
    for (const std::string& name : kpplugin::ListDirectory(dir)) {
      if (hidden || name.front() != '.') paths.push_back(kpplugin::JoinPath(dir, name));
    }
  }
  paths.insert(paths.end(), extra.begin(), extra.end());
  std::sort(paths.begin(), paths.end());
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
  // Most files are only looked at; those that are hashed are read on a few threads.
  std::vector<std::optional<FileStamp>> stamps(paths.size());
  kpplugin::ForEachOnWorkers(paths.size(), kMarksPerHelper, [&](std::size_t i) {
    stamps[i] = Stamp(AT_FDCWD, paths[i], paths[i], paths[i], true, previous_of(paths[i]));
  });
  const std::set<std::string> wanted(extra.begin(), extra.end());
  std::vector<FileStamp> found;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (stamps[i]) {
      found.push_back(std::move(*stamps[i]));
    } else if (wanted.count(paths[i]) != 0) {
      found.push_back(AbsentStamp(paths[i]));
    }
  }
  return found;
}

std::optional<FileStamp> StampEntry(int dir, const std::string& name, const FileStamp* previous,
                                    const std::string& full_path, const struct stat* status) {
  return Stamp(dir, name, name, full_path, false, previous, status);
}

bool TidyOutputFolder(kpplugin::FolderNames& names, const std::string& unit_ext,
                      std::string* error) {
  const int dir = open(names.dir().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) {
    *error = Reason("cannot open", names.dir());
    return false;
  }
  std::vector<std::string> doomed;
  bool ok = true;
  names.ForEachName([&](const std::string& name) {
    const bool ours = name == kStateFileName ||
                      EndsWithAnyOf(name, {".ppu", ".o", ".s", std::string_view(unit_ext)});
    if (!ours && name != kParkFolderName && !names.MayBeLink(name)) return;
    struct stat st;
    switch (kpplugin::KindAt(dir, name, &st)) {
      case kpplugin::EntryKind::kLink:
        doomed.push_back(name);
        break;
      case kpplugin::EntryKind::kOther:
        if (ours || name == kParkFolderName) doomed.push_back(name);
        break;
      case kpplugin::EntryKind::kRegular:
        // fpc rewrites a unit's .ppu and .o in place, so a file of ours with
        // another name elsewhere (a hard link) would be written through;
        // without its second name it is only compiled anew.
        if (name == kParkFolderName || (ours && st.st_nlink > 1)) {
          doomed.push_back(name);
        } else {
          names.KeepStatus(name, st);  // the check of the unit's files looks at it next
        }
        break;
      case kpplugin::EntryKind::kFolder:
        if (ours && ok) {
          *error = "cannot use " + kpplugin::JoinPath(names.dir(), name) +
                   ": it is a folder where the library keeps a file";
          ok = false;
        }
        break;
      case kpplugin::EntryKind::kMissing:
        break;
    }
  });
  for (const std::string& name : doomed) {
    if (!ok) break;
    if (unlinkat(dir, name.c_str(), 0) == 0 || errno == ENOENT) {
      names.Remove(name);
    } else {
      *error = Reason("cannot remove", kpplugin::JoinPath(names.dir(), name));
      ok = false;
    }
  }
  close(dir);
  return ok;
}

OutputReuse::OutputReuse(std::string out_dir, std::string request, std::string unit_ext,
                         std::vector<std::string> source_folders, kpplugin::FolderNames* out_names,
                         std::string temp_dir,
                         std::function<std::string(const std::string&)> real_name)
    : out_dir_(std::move(out_dir)),
      real_name_(std::move(real_name)),
      temp_dir_(std::move(temp_dir)),
      in_sight_(kpplugin::JoinPath(out_dir_, "")),
      out_names_(out_names),
      park_dir_(kpplugin::JoinPath(out_dir_, kParkFolderName)),
      request_(std::move(request)),
      unit_ext_(std::move(unit_ext)) {
  for (const std::string& folder : source_folders) {
    source_folders_.insert(kpplugin::JoinPath(kpplugin::AbsolutePath(folder), ""));
  }
  out_fd_ = open(out_dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

OutputReuse::~OutputReuse() {
  if (park_fd_ >= 0) close(park_fd_);
  if (out_fd_ >= 0) close(out_fd_);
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

std::string OutputReuse::FullPath(const UnitRecord& unit, const std::string& name) const {
  return unit.parked ? Parked(name) : InSight(name);
}

// The park folder, opened (and made, with `create`) through the output
// folder's descriptor: anything but a folder in its place goes first.
bool OutputReuse::OpenPark(bool create, std::string* error) {
  if (park_fd_ >= 0) return true;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (create && mkdirat(out_fd_, kParkFolderName, 0755) == 0) {
      out_names_->Add(kParkFolderName, false);
    }
    park_fd_ = kpplugin::OpenFolderAt(out_fd_, kParkFolderName);
    if (park_fd_ >= 0) return true;
    if (errno == ENOENT && !create) return true;
    if (errno != ENOTDIR && errno != ELOOP) break;
    if (unlinkat(out_fd_, kParkFolderName, 0) != 0 && errno != ENOENT) break;
    out_names_->Remove(kParkFolderName);
    if (!create) return true;
  }
  *error = Reason("cannot create", park_dir_);
  return false;
}

bool OutputReuse::RemoveInSight(const std::string& name, std::string* error) {
  // Only the last name is not followed: a link there goes as a link.
  if (unlink(InSight(name).c_str()) == 0 || errno == ENOENT) {
    out_names_->Remove(name);
    return true;
  }
  *error = Reason("cannot remove", InSight(name));
  return false;
}

bool OutputReuse::RemoveParked(const std::string& name, std::string* error) {
  if (park_fd_ < 0 || kpplugin::RemoveEntryAt(park_fd_, name)) return true;
  *error = Reason("cannot remove", Parked(name));
  return false;
}

// Moves `name` between the output folder and its park folder.
bool OutputReuse::MoveEntry(const std::string& name, bool to_park, std::string* error) {
  if (!OpenPark(to_park, error)) return false;
  if (park_fd_ < 0) {
    errno = ENOENT;
  } else if (to_park ? renameat(out_fd_, name.c_str(), park_fd_, name.c_str()) == 0
                     : renameat(park_fd_, name.c_str(), out_fd_, name.c_str()) == 0) {
    if (to_park) {
      out_names_->Remove(name);
    } else {
      out_names_->Add(name);
    }
    return true;
  }
  *error = to_park ? Reason("cannot move " + InSight(name) + " to", Parked(name))
                   : Reason("cannot move " + Parked(name) + " to", InSight(name));
  return false;
}

// Every file of the unit: its .ppu, .o and copy, in sight and put away.
bool OutputReuse::Drop(const UnitRecord& unit, std::string* error) {
  std::vector<std::string> names = {unit.ppu, kpplugin::Stem(unit.ppu) + ".o"};
  if (!unit.copy.empty()) names.push_back(unit.copy);
  for (const FileStamp& output : unit.outputs) names.push_back(output.path);
  for (const std::string& name : names) {
    if (!RemoveInSight(name, error) || !RemoveParked(name, error)) return false;
  }
  return true;
}

// The stamps of the recorded files of `unit` as they are now, in the order
// of its record; nothing for a file that is not there.
std::vector<std::optional<FileStamp>> OutputReuse::LookAtOutputs(const UnitRecord& unit) const {
  std::vector<std::optional<FileStamp>> found;
  const int dir = unit.parked ? park_fd_ : out_fd_;
  if (dir < 0) return found;
  for (const FileStamp& output : unit.outputs) {
    found.push_back(StampEntry(dir, output.path, &output, FullPath(unit, output.path),
                               unit.parked ? nullptr : out_names_->KeptStatus(output.path)));
  }
  return found;
}

// Whether the files of `unit` are those its compile left, `found` being
// what LookAtOutputs found: each recorded file there with the same contents,
// no .o that was not. A copy that is not goes (it is made again when the unit
// is reached). The stamps are brought up to date with what was found.
bool OutputReuse::OutputsIntact(UnitRecord* unit, std::vector<std::optional<FileStamp>> found,
                                std::string* error) {
  if (unit->outputs.empty()) return false;
  const int dir = unit->parked ? park_fd_ : out_fd_;
  if (dir < 0 || found.size() != unit->outputs.size()) return false;
  const std::string object = kpplugin::Stem(unit->ppu) + ".o";
  bool object_recorded = false;
  bool ppu_recorded = false;
  std::vector<FileStamp> kept;
  for (std::size_t i = 0; i < unit->outputs.size(); ++i) {
    const FileStamp& output = unit->outputs[i];
    std::optional<FileStamp>& now = found[i];
    const bool same = now && SameContent(output, *now);
    if (output.path == unit->copy) {
      if (same) {
        kept.push_back(std::move(*now));
      } else {
        if (!(unit->parked ? RemoveParked(output.path, error)
                           : RemoveInSight(output.path, error))) {
          return false;
        }
        unit->copy.clear();
      }
      continue;
    }
    if (!same) return false;
    object_recorded = object_recorded || output.path == object;
    ppu_recorded = ppu_recorded || output.path == unit->ppu;
    kept.push_back(std::move(*now));
  }
  if (!ppu_recorded) return false;
  if (!object_recorded && kpplugin::KindAt(dir, object) != kpplugin::EntryKind::kMissing) {
    return false;
  }
  if (!unit->copy.empty() && std::none_of(kept.begin(), kept.end(), [&](const FileStamp& f) {
        return f.path == unit->copy;
      })) {
    unit->copy.clear();  // a copy that was never stamped is made again
  }
  unit->outputs = std::move(kept);
  return true;
}

// Stamps the files of a unit that its compile just wrote (or copied).
void OutputReuse::MarkOutputs(UnitRecord* unit) {
  unit->outputs.clear();
  const int dir = unit->parked ? park_fd_ : out_fd_;
  if (dir < 0) return;
  std::vector<std::string> names = {unit->ppu, kpplugin::Stem(unit->ppu) + ".o"};
  if (!unit->copy.empty()) names.push_back(unit->copy);
  for (const std::string& name : names) {
    std::optional<FileStamp> stamp = StampEntry(dir, name, nullptr, FullPath(*unit, name));
    if (stamp) unit->outputs.push_back(std::move(*stamp));
  }
}

// After a move the files hold what they held; only their status changed.
void OutputReuse::RestampOutputs(UnitRecord* unit) {
  const int dir = unit->parked ? park_fd_ : out_fd_;
  for (FileStamp& output : unit->outputs) {
    struct stat st;
    if (dir < 0 || fstatat(dir, output.path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    FileStamp moved = StatusStamp(output.path, st);
    moved.hash = output.hash;
    moved.taken = Now();
    output = std::move(moved);
  }
}

bool OutputReuse::Park(UnitRecord* unit, std::string* error) {
  // The .o goes with its .ppu: fpc would link an old .o that it finds.
  std::vector<std::string> names = {unit->ppu};
  const std::string object = kpplugin::Stem(unit->ppu) + ".o";
  if (kpplugin::KindAt(out_fd_, object) == kpplugin::EntryKind::kRegular) names.push_back(object);
  if (!unit->copy.empty()) {
    if (out_names_->IsRegularFile(unit->copy)) {
      names.push_back(unit->copy);
    } else {
      unit->copy.clear();  // made again when the unit is reached
    }
  }
  for (const std::string& name : names) {
    if (!MoveEntry(name, true, error)) return false;
  }
  unit->parked = true;
  RestampOutputs(unit);
  return true;
}

bool OutputReuse::Restore(UnitRecord* unit, std::string* error) {
  std::vector<std::string> names = {unit->ppu};
  const std::string object = kpplugin::Stem(unit->ppu) + ".o";
  if (park_fd_ >= 0 && kpplugin::KindAt(park_fd_, object) == kpplugin::EntryKind::kRegular) {
    names.push_back(object);
  }
  if (!unit->copy.empty()) {
    if (park_fd_ >= 0 && kpplugin::KindAt(park_fd_, unit->copy) == kpplugin::EntryKind::kRegular) {
      names.push_back(unit->copy);
    } else {
      unit->copy.clear();
    }
  }
  for (const std::string& name : names) {
    if (!MoveEntry(name, false, error)) return false;
  }
  unit->parked = false;
  RestampOutputs(unit);
  return true;
}

void OutputReuse::RemoveParkFolderWhenEmpty() {
  if (park_fd_ < 0 || unlinkat(out_fd_, kParkFolderName, AT_REMOVEDIR) != 0) return;
  out_names_->Remove(kParkFolderName);
  close(park_fd_);
  park_fd_ = -1;
}

// Writes the state file unless its text, its single spelling in the folder and its version on disk
// are all as last known. in_step_ is false until the end, so a failed write leaves nothing for the
// destructor to keep.
bool OutputReuse::Save(std::string* error) {
  in_step_ = false;
  std::string text = FormatFolderState(state_);
  // The library is the only writer of the file: while it is the version
  // last read or written here, it holds that text.
  if (known_version_ && text == known_text_ &&
      out_names_->Spellings(kStateFileName) == std::vector<std::string>{kStateFileName} &&
      kpplugin::VersionOf(InSight(kStateFileName)) == known_version_) {
    // A state that fails this test stays out of kept_states, so the next Prepare takes it from the
    // file.
    in_step_ = ReadsBackAsItIs(state_);
    return true;
  }
  kpplugin::FileVersion written;
  if (!kpplugin::WriteFileReplacing(*out_names_, kStateFileName, text, error, &written,
                                    temp_dir_)) {
    return false;
  }
  // Text and version change together and only after a successful write, since the next Save trusts
  // the pair.
  known_text_ = std::move(text);
  known_version_ = written;
  in_step_ = ReadsBackAsItIs(state_);
  return true;
}

// One source of marks for both sides: Prepare compares with what Finish recorded, so the rule must
// be the same. The functions hold `this` and `ppus` and must not outlive either.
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
    // Every place where fpc could find a name that a .ppu lists is stamped
    // (ReadElsewhere); a name in the other form of path is not followed.
    for (const std::string& source : summary->sources) {
      if (source.find('\\') != std::string::npos) return false;
    }
  }
  return true;
}

// The places outside the request's folders where fpc could have found the
// files that the request's own units were compiled from: the sources of
// units that lie elsewhere, and each name their .ppu files list (fpc keeps
// an include file's name as the directive wrote it) in every folder where
// fpc looks for it (the folder of the unit, of the files it included
// before, and the request's folders), also where there is no such file.
std::vector<std::string> OutputReuse::ReadElsewhere(const RequestRecord& record) const {
  std::set<std::string> paths;
  for (const auto& [key, mark] : record.reached) {
    auto unit = state_.units.find(key);
    if (unit == state_.units.end() || unit->second.producer != request_ || unit->second.parked) {
      continue;
    }
    const std::string source_dir = kpplugin::DirName(unit->second.source);
    if (!unit->second.source.empty() && source_folders_.count(source_dir) == 0) {
      paths.insert(unit->second.source);
    }
    std::optional<PpuSummary> summary = ReadPpuSummaryOnce(InSight(unit->second.ppu));
    if (!summary) continue;
    std::vector<std::string> names;
    for (const std::string& recorded : summary->sources) {
      names.push_back(real_name_ ? real_name_(recorded) : recorded);
    }
    std::set<std::string> dirs = source_folders_;
    if (!source_dir.empty()) dirs.insert(source_dir);
    // A file found in a folder of its own may include files beside it: the
    // folders grow until every file found has its folder among them.
    for (std::size_t round = 0; round < 8; ++round) {
      std::set<std::string> more;
      for (const std::string& name : names) {
        if (name.empty()) continue;
        std::vector<std::string> candidates;
        if (name.front() == '/') {
          candidates.push_back(kpplugin::AbsolutePath(name));
        } else {
          for (const std::string& dir : dirs) {
            candidates.push_back(kpplugin::AbsolutePath(kpplugin::JoinPath(dir, name)));
          }
        }
        for (const std::string& path : candidates) {
          const std::string dir = kpplugin::DirName(path);
          if (source_folders_.count(dir) == 0) paths.insert(path);
          if (dirs.count(dir) == 0 && kpplugin::IsRegularFile(path)) more.insert(dir);
        }
      }
      if (more.empty()) break;
      dirs.insert(more.begin(), more.end());
    }
  }
  return {paths.begin(), paths.end()};
}

void OutputReuse::SetLibraryFolders(std::vector<std::string> folders) {
  library_folders_.clear();
  for (const std::string& folder : folders) {
    const std::string dir = kpplugin::JoinPath(kpplugin::AbsolutePath(folder), "");
    if (dir != in_sight_ && source_folders_.count(dir) == 0) library_folders_.insert(dir);
  }
}

// The files fpc opened besides the sources and the files of the request's
// own units in the output folder (they carry marks of their own): those of
// the library folders, of fpc's base runtime units and the other files of the
// output folder (for a unit, but for the .ppu files of other units, whose
// checksums it rests on).
std::vector<std::string> OutputReuse::OtherInputs(const OpenedUnits& opened) const {
  std::set<std::string> units_here;
  for (const auto& [key, unit] : state_.units) {
    if (unit.producer != request_) continue;
    units_here.insert(unit.ppu);
    units_here.insert(kpplugin::Stem(unit.ppu) + ".o");
    if (!unit.copy.empty()) units_here.insert(unit.copy);
  }
  const std::string work = temp_dir_.empty() ? "" : kpplugin::JoinPath(temp_dir_, "");
  std::vector<std::string> inputs;
  for (const std::string& path : opened.files) {
    const std::string dir = kpplugin::DirName(path);
    const std::string name = kpplugin::BaseName(path);
    if (source_folders_.count(dir) != 0) continue;
    if (!work.empty() && path.compare(0, work.size(), work) == 0) continue;
    // A unit rests on the checksums of the other units' .ppu files; a program
    // or library links their .o files too, and takes all by their contents.
    if (dir == in_sight_ &&
        (name.empty() || name.front() == '.' || name == product_ || units_here.count(name) != 0 ||
         (product_.empty() && kpplugin::EndsWithIgnoreCase(name, ".ppu")))) {
      continue;
    }
    inputs.push_back(path);
  }
  return inputs;
}

// Whether the product of the last compile is in the output folder as it was
// made, under its one spelling; `now` gets its stamp.
bool OutputReuse::ProductIntact(const RequestRecord& last, FileStamp* now) const {
  if (product_.empty()) return true;
  if (last.product.path != product_ ||
      out_names_->Spellings(product_) != std::vector<std::string>{product_}) {
    return false;
  }
  std::optional<FileStamp> found = StampEntry(out_fd_, product_, &last.product, InSight(product_));
  if (!found || !SameContent(last.product, *found)) return false;
  *now = std::move(*found);
  return true;
}

bool OutputReuse::RemoveProduct(std::string* error) {
  if (product_.empty()) return true;
  for (const std::string& name : out_names_->Spellings(product_)) {
    if (!RemoveInSight(name, error)) return false;
  }
  return true;
}

// Called for a skipped compile by Prepare and for one that ran by Finish. Either way, the next
// Prepare with the same request finds it here and starts a new build.
void OutputReuse::NoteProgress(const std::set<std::string>& reached) {
  std::lock_guard<std::mutex> lock(progress_mutex);
  BuildProgress& current = progress_by_folder[out_dir_];
  current.requests.insert(request_);
  current.reached.insert(reached.begin(), reached.end());
}

bool OutputReuse::Prepare(RequestRecord now, bool may_skip, std::string* error) {
  in_step_ = false;
  error->clear();
  if (out_fd_ < 0) {
    *error = Reason("cannot open", out_dir_);
    return false;
  }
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
    struct stat st;
    if (kpplugin::ReadRegularFileAt(out_fd_, kStateFileName, &text, &st, kMostStateBytes)) {
      state = ParseFolderState(text);
      known_text_ = std::move(text);
      known_version_ = kpplugin::FileVersion{
          st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec, st.st_size, st.st_ino};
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
  if (!OpenPark(false, error)) return false;
  if (park_fd_ >= 0) {
    const int listed = dup(park_fd_);
    DIR* park = listed < 0 ? nullptr : fdopendir(listed);
    if (park == nullptr && listed >= 0) close(listed);
    while (park != nullptr) {
      const dirent* e = readdir(park);
      if (e == nullptr) break;
      const std::string name = e->d_name;
      if (name != "." && name != "..") listing.parked.insert(name);
    }
    if (park != nullptr) closedir(park);
  }

  // A unit whose files are not as its compile left them is compiled anew:
  // its files go, and the requests that reached it compile from scratch.
  // The files are looked at (and hashed where their status does not vouch
  // for their stamps) on a few threads.
  auto listed = [&listing](const UnitRecord& unit) {
    return unit.parked ? listing.parked.count(unit.ppu) != 0 : listing.ppus.count(unit.ppu) != 0;
  };
  std::vector<const UnitRecord*> to_look;
  for (const auto& [key, unit] : state_.units) {
    if (listed(unit)) to_look.push_back(&unit);
  }
  std::vector<std::vector<std::optional<FileStamp>>> looks(to_look.size());
  kpplugin::ForEachOnWorkers(to_look.size(), kUnitsPerHelper,
                             [&](std::size_t i) { looks[i] = LookAtOutputs(*to_look[i]); });
  std::map<const UnitRecord*, std::vector<std::optional<FileStamp>>> found;
  for (std::size_t i = 0; i < to_look.size(); ++i) found[to_look[i]] = std::move(looks[i]);
  for (auto it = state_.units.begin(); it != state_.units.end();) {
    if (!listed(it->second) || OutputsIntact(&it->second, std::move(found[&it->second]), error)) {
      ++it;
      continue;
    }
    if (!error->empty() || !Drop(it->second, error)) return false;
    listing.ppus.erase(it->second.ppu);
    listing.parked.erase(it->second.ppu);
    it = state_.units.erase(it);
  }
  // Copies that went with their stamps.
  for (auto it = listing.copies.begin(); it != listing.copies.end();) {
    it = out_names_->Has(*it) ? std::next(it) : listing.copies.erase(it);
  }

  // The files of the request's folders and those its last compile read elsewhere.
  {
    std::vector<std::string> extra;
    std::vector<FileStamp> previous;
    auto last = state_.requests.find(request_);
    if (last != state_.requests.end()) {
      previous = last->second.files;
      for (const FileStamp& file : previous) {
        if (source_folders_.count(kpplugin::DirName(file.path)) == 0) extra.push_back(file.path);
      }
    }
    std::vector<std::string> folders(source_folders_.begin(), source_folders_.end());
    now.files = StampFiles(folders, extra, previous);
    std::vector<std::string> other_extra;
    std::vector<FileStamp> other_previous;
    if (last != state_.requests.end()) {
      other_previous = last->second.inputs;
      for (const FileStamp& file : other_previous) {
        if (file.path.back() != '/') other_extra.push_back(file.path);
      }
    }
    now.inputs = StampFiles({}, other_extra, other_previous);
    // Of the library folders, the names: a unit that comes or goes there may
    // be found instead of another, or fail to be found.
    for (const std::string& folder : library_folders_) {
      std::vector<std::string> names = kpplugin::ListDirectory(folder);
      names.erase(std::remove_if(names.begin(), names.end(),
                                 [](const std::string& name) { return name.front() == '.'; }),
                  names.end());
      std::sort(names.begin(), names.end());
      std::string listing;
      for (const std::string& name : names) listing += name + '\n';
      FileStamp stamp;
      stamp.path = folder;
      stamp.size = static_cast<long long>(names.size());
      stamp.hash = kpplugin::ContentHash(listing);
      now.inputs.push_back(std::move(stamp));
    }
    std::sort(now.inputs.begin(), now.inputs.end(),
              [](const FileStamp& a, const FileStamp& b) { return a.path < b.path; });
  }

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
      if (!RemoveInSight(name, error)) return false;
    }
  }
  for (const std::string& name : plan.unknown_copies) {
    if (!RemoveInSight(name, error)) return false;
  }
  // Whatever the park folder holds without a record goes, never through a link.
  for (const std::string& name : plan.unknown_parked) {
    if (!RemoveParked(name, error)) return false;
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
  FileStamp product;
  up_to_date_ = may_skip && plan.last && ProductIntact(*plan.last, &product) &&
                LastCompileHolds(state_, request_, *plan.last, now, Marks());
  if (!up_to_date_ && !RemoveProduct(error)) return false;
  if (up_to_date_) {
    // What holds is the last compile; the stamps are those just taken.
    RequestRecord& kept = state_.requests[request_];
    kept = *plan.last;
    kept.files = std::move(now.files);
    kept.inputs = std::move(now.inputs);
    kept.product = std::move(product);
    std::set<std::string> reached;
    for (const auto& [key, mark] : plan.last->reached) reached.insert(key);
    NoteProgress(reached);
    return Save(error);
  }
  // Finish saves the state of a compile that fpc runs for. Should the
  // compile never finish, the file keeps the last state, which the folder
  // now contradicts only where the next compile notices: a record that does
  // not match the folder is dropped, a unit whose files are not as recorded
  // is compiled anew, and a request whose units changed does not hold.
  return true;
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
      if (!RemoveInSight(name, error)) return false;
    }
  }
  for (const UnitRecord& unit : after.dropped) {
    if (!Drop(unit, error)) return false;
  }
  std::set<std::string> to_mark;
  for (const WrittenUnit& unit : written) to_mark.insert(UnitKey(unit.ppu));
  for (const std::string& key : after.need_copy) {
    UnitRecord& unit = state_.units[key];
    const std::string name = copy_name(unit);
    if (!kpplugin::CopyFileReplacing(InSight(unit.ppu), *out_names_, name, error)) return false;
    unit.copy = name;
    to_mark.insert(key);
  }
  // The files as this compile leaves them: what a later one checks before it reuses them.
  std::vector<UnitRecord*> marked;
  for (const std::string& key : to_mark) {
    auto unit = state_.units.find(key);
    if (unit != state_.units.end()) marked.push_back(&unit->second);
  }
  kpplugin::ForEachOnWorkers(marked.size(), kUnitsPerHelper,
                             [&](std::size_t i) { MarkOutputs(marked[i]); });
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
  record.product = FileStamp();
  if (!product_.empty()) {
    if (succeeded) {
      std::optional<FileStamp> made = StampEntry(out_fd_, product_, nullptr, InSight(product_));
      if (made) record.product = std::move(*made);
    }
    // A program's own sources have no .ppu to list what they read.
    if (opened) {
      for (const std::string& path : opened->files) {
        if (source_folders_.count(kpplugin::DirName(path)) != 0 && FileIncludesWithFolder(path)) {
          record.self_contained = false;
        }
      }
    }
  }
  if (opened) {
    std::set<std::string> known;
    for (const FileStamp& file : record.inputs) known.insert(file.path);
    std::vector<std::string> more;
    for (const std::string& path : OtherInputs(*opened)) {
      if (known.count(path) == 0) more.push_back(path);
    }
    if (!more.empty()) {
      std::vector<FileStamp> stamped = StampFiles({}, more, {});
      record.inputs.insert(record.inputs.end(), stamped.begin(), stamped.end());
      std::sort(record.inputs.begin(), record.inputs.end(),
                [](const FileStamp& a, const FileStamp& b) { return a.path < b.path; });
    }
  }
  // What fpc read of the request's own units outside its folders is stamped
  // too: as it was before this compile when it was stamped then, now if not.
  std::set<std::string> stamped;
  for (const FileStamp& file : record.files) stamped.insert(file.path);
  std::vector<std::string> new_extra;
  for (const std::string& path : ReadElsewhere(record)) {
    if (stamped.count(path) == 0) new_extra.push_back(path);
  }
  if (!new_extra.empty()) {
    std::vector<FileStamp> more = StampFiles({}, new_extra, {});
    record.files.insert(record.files.end(), more.begin(), more.end());
    std::sort(record.files.begin(), record.files.end(),
              [](const FileStamp& a, const FileStamp& b) { return a.path < b.path; });
  }
  NoteProgress(after.reached);
  return Save(error);
}

}  // namespace qxkpd
