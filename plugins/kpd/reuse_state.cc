/*
 * Keeps the record of what compiles left in one output folder and decides from it what the next
 * compile may reuse. ParseFolderState and FormatFolderState turn the record into text and back.
 * Before a compile, PlanBeforeCompile matches the state against a listing of the folder and hands
 * out the request's previous record, which LastCompileHolds then weighs against the new one. After
 * a compile, RecordAfterCompile enters what was written and reached. The planning functions change
 * the state in memory and return lists of units and files, so the caller has to carry those lists
 * out for state and folder to agree.
 */
#include "kpd/reuse_state.h"

#include <algorithm>
#include <charconv>

#include "common/text_util.h"

namespace qxkpd {
namespace {

// Compared as a whole line, so a text with any other header is rejected rather than read in part.
constexpr std::string_view kHeader = "qxkpd-state 2";
constexpr long long kSecond = 1000000000LL;

// The percent sign is escaped too, or a path that really contains "%09" would read back with a tab
// in it.
bool NeedsEscape(char c) { return c == '%' || c == '\t' || c == '\n' || c == '\r'; }

// Fields are separated by tabs and records by line ends, so neither may
// stand in a field as it is.
void AppendEscaped(std::string_view text, std::string* out) {
  // Start of the run not copied yet. For "a", tab, "b" the loop appends "a" and "%09" and moves
  // this to 2; the last append adds "b".
  std::size_t plain = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!NeedsEscape(c)) continue;
    out->append(text.substr(plain, i - plain));
    switch (c) {
      case '%':
        *out += "%25";
        break;
      case '\t':
        *out += "%09";
        break;
      case '\n':
        *out += "%0A";
        break;
      default:
        *out += "%0D";
    }
    plain = i + 1;
  }
  out->append(text.substr(plain));
}

// Accepts just the four codes that AppendEscaped writes. Any other text after a percent sign gives
// nothing, such as "%0a" in lower case or a percent sign at the very end.
std::optional<std::string> Unescape(std::string_view text) {
  std::size_t percent = text.find('%');
  if (percent == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t plain = 0;; percent = text.find('%', plain)) {
    // Without a further percent sign the count is huge, and substr cuts it to the rest of the
    // text, so the tail is copied before the return.
    out.append(text.substr(plain, percent - plain));
    if (percent == std::string_view::npos) return out;
    const std::string_view code = text.substr(percent + 1, 2);
    if (code == "25") {
      out += '%';
    } else if (code == "09") {
      out += '\t';
    } else if (code == "0A") {
      out += '\n';
    } else if (code == "0D") {
      out += '\r';
    } else {
      return std::nullopt;
    }
    plain = percent + 3;
  }
}

// The whole field must be one number in range: "12x", " 12", "+12" and an empty field all give
// nothing.
std::optional<long long> Number(std::string_view text) {
  long long value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || ptr != end || text.empty()) return std::nullopt;
  return value;
}

// Separate from Number because an inode may exceed the range of long long; a minus sign is refused
// here.
std::optional<uint64_t> UnsignedNumber(std::string_view text) {
  uint64_t value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || ptr != end || text.empty()) return std::nullopt;
  return value;
}

// The fields are read before the call returns, so they may view temporaries of the calling
// expression, as the std::to_string results in AppendStamp do.
void AppendLine(std::string* text, std::initializer_list<std::string_view> fields) {
  bool first = true;
  for (std::string_view field : fields) {
    if (!first) *text += '\t';
    first = false;
    AppendEscaped(field, text);
  }
  *text += '\n';
}

const char* Flag(bool on) { return on ? "1" : "0"; }

bool IsFlag(const std::string& field) { return field == "0" || field == "1"; }

// map[key] = value, for keys that come in the order of the map as they are
// written (then each goes in at the end at once).
void SetInOrder(std::map<std::string, std::string>* map, std::string* key, std::string* value) {
  // try_emplace with a hint returns no flag for "inserted", so the size tells whether the key was
  // new.
  const std::size_t before = map->size();
  auto it = map->try_emplace(map->end(), std::move(*key), std::move(*value));
  // try_emplace leaves its arguments unmoved when the key exists, so the value is still whole
  // here. For a repeated key the later value wins.
  if (map->size() == before) it->second = std::move(*value);
}

// Rounds down for times before zero as well: -1 ns gives second -1, where plain division would
// give 0 and put it in the same second as +1 ns.
long long WholeSecond(long long nanoseconds) {
  return nanoseconds >= 0 ? nanoseconds / kSecond : -((-nanoseconds + kSecond - 1) / kSecond);
}

// Makes eight fields with the tag. StampOf reads them by position (path 1, hash 6, taken 7), so
// the two must change together.
void AppendStamp(std::string* text, std::string_view tag, const FileStamp& file) {
  AppendLine(text, {tag, file.path, std::to_string(file.modified), std::to_string(file.size),
                    std::to_string(file.changed), std::to_string(file.inode), file.hash,
                    std::to_string(file.taken)});
}

// The stamp of the fields after a tag, which hold the seven fields of AppendStamp.
std::optional<FileStamp> StampOf(std::vector<std::string>& fields) {
  // The caller must have checked that there are eight fields. Path and hash are moved out once all
  // the numbers have been read.
  std::optional<long long> modified = Number(fields[2]);
  std::optional<long long> size = Number(fields[3]);
  std::optional<long long> changed = Number(fields[4]);
  std::optional<uint64_t> inode = UnsignedNumber(fields[5]);
  std::optional<long long> taken = Number(fields[7]);
  if (!modified || !size || !changed || !inode || !taken) return std::nullopt;
  return FileStamp{std::move(fields[1]), *modified, *size, *changed, *inode,
                   std::move(fields[6]), *taken};
}

}  // namespace

bool StatusVouches(const FileStamp& before, const FileStamp& now) {
  // Two times that are both multiples of a second are taken to come from a file system without
  // finer times. If that is a coincidence, the wider margin merely costs another hash.
  const bool whole_seconds = before.modified % kSecond == 0 && before.changed % kSecond == 0;
  const long long granularity = whole_seconds ? kStampGranularityWholeSeconds : kStampGranularity;
  // The later of the two times must lie before the look by more than the margin. With both times
  // at 10 s and a look at 11.5 s, 10 < 9.5 fails and the file is hashed again; a look at 12.5 s
  // passes.
  return !before.hash.empty() && before.inode == now.inode && before.size == now.size &&
         before.modified == now.modified && before.changed == now.changed &&
         std::max(before.modified, before.changed) < before.taken - granularity;
}

FileStamp AbsentStamp(std::string path) {
  FileStamp stamp;
  stamp.path = std::move(path);
  // No real file has this size, so an empty file (size 0) still differs from an absent one in
  // SameContent, while two absent stamps are equal.
  stamp.size = -1;
  stamp.hash = "absent";
  return stamp;
}

bool IsAbsent(const FileStamp& stamp) { return stamp.size == -1 && stamp.hash == "absent"; }

bool SameContent(const FileStamp& a, const FileStamp& b) {
  if (a.size != b.size) return false;
  // If just one stamp has a hash the contents count as different, which leads to more work rather
  // than to a wrong reuse.
  if (!a.hash.empty() || !b.hash.empty()) return a.hash == b.hash;
  return a.modified == b.modified;
}

// "KpSystem.ppu" gives "kpsystem", so two .ppu names that differ only in ASCII case share one
// record.
std::string UnitKey(std::string_view ppu_name) {
  std::string key = kpplugin::Stem(ppu_name);
  for (char& c : key) c = kpplugin::AsciiLower(c);
  return key;
}

// The order of lines carries meaning: stamps and marks follow the request or unit they belong to,
// and ParseFolderState attaches them to the latest one. The maps are sorted, so equal states give
// equal text.
std::string FormatFolderState(const FolderState& state) {
  std::string text = std::string(kHeader) + '\n';
  // Room for the fields and a little for their escapes, so that the text grows once or never.
  std::size_t size = 0;
  // The added constants are estimates for tags, tabs and numbers. A total that is too low costs a
  // reallocation and does not change the text.
  for (const auto& [key, request] : state.requests) {
    size += key.size() + request.identity.size() + 20;
    for (const FileStamp& file : request.files) size += file.path.size() + 120;
    for (const FileStamp& file : request.inputs) size += file.path.size() + 120;
    for (const auto& [unit, mark] : request.reached) size += unit.size() + mark.size() + 10;
    for (const auto& [path, mark] : request.elsewhere) size += path.size() + mark.size() + 12;
  }
  for (const auto& [key, unit] : state.units) {
    size += unit.ppu.size() + unit.producer.size() + unit.source.size() + unit.copy.size() + 10;
    for (const FileStamp& file : unit.outputs) size += file.path.size() + 120;
  }
  text.reserve(text.size() + size + size / 16);
  for (const auto& [key, request] : state.requests) {
    AppendLine(&text, {"request", key, request.identity, Flag(request.known),
                       Flag(request.succeeded), Flag(request.self_contained)});
    for (const FileStamp& file : request.files) AppendStamp(&text, "file", file);
    for (const FileStamp& file : request.inputs) AppendStamp(&text, "input", file);
    // An empty path means that there is no product. The line is left out then, and the parser
    // refuses a product line without a path.
    if (!request.product.path.empty()) AppendStamp(&text, "product", request.product);
    for (const auto& [unit, mark] : request.reached) AppendLine(&text, {"reached", unit, mark});
    for (const auto& [path, mark] : request.elsewhere) {
      AppendLine(&text, {"elsewhere", path, mark});
    }
  }
  for (const auto& [key, unit] : state.units) {
    // The map key is not written, since the parser derives it again from the .ppu name;
    // ReadsBackAsItIs checks that this gives the same key.
    AppendLine(&text,
               {"unit", unit.ppu, unit.producer, unit.source, unit.copy, unit.parked ? "1" : "0"});
    for (const FileStamp& file : unit.outputs) AppendStamp(&text, "output", file);
  }
  return text;
}

// All or nothing: one line that does not fit rejects the whole text, so a caller does not get a
// state with records silently left out.
std::optional<FolderState> ParseFolderState(std::string_view text) {
  // A text cut off within a line is refused instead of being read with a shortened field. The
  // final line end also guarantees that the search for '\n' below finds one.
  if (text.empty() || text.back() != '\n') return std::nullopt;
  FolderState state;
  // The records that detail lines are added to. Elements of a std::map stay in place as others are
  // inserted, so the pointers hold; a detail line before its first record is rejected.
  RequestRecord* request = nullptr;
  UnitRecord* unit = nullptr;
  bool header = false;
  std::vector<std::string> fields;
  // Lines end in '\n' (the last one too); empty lines are passed over.
  for (std::size_t start = 0, end; start < text.size(); start = end + 1) {
    end = text.find('\n', start);
    const std::string_view line = text.substr(start, end - start);
    if (line.empty()) continue;
    if (!header) {
      if (line != kHeader) return std::nullopt;
      header = true;
      continue;
    }
    fields.clear();
    for (std::size_t field_start = 0;;) {
      const std::size_t tab = line.find('\t', field_start);
      // Unescaping comes after the split at tabs, so an escaped tab stays inside its field. For
      // the last field the count is cut to the end of the line.
      std::optional<std::string> field = Unescape(line.substr(field_start, tab - field_start));
      if (!field) return std::nullopt;
      fields.push_back(std::move(*field));
      if (tab == std::string_view::npos) break;
      field_start = tab + 1;
    }
    // A line that is not empty gives at least one field, so this element exists. The branches move
    // out later fields but not this one.
    const std::string& tag = fields[0];
    if (tag == "request" && fields.size() == 6 && IsFlag(fields[3]) && IsFlag(fields[4]) &&
        IsFlag(fields[5])) {
      const std::size_t before = state.requests.size();
      auto added = state.requests.try_emplace(state.requests.end(), std::move(fields[1]));
      // An unchanged size means that the request was there already. Unlike a repeated "reached"
      // key, this rejects the text.
      if (state.requests.size() == before) return std::nullopt;
      request = &added->second;
      request->identity = std::move(fields[2]);
      request->known = fields[3] == "1";
      request->succeeded = fields[4] == "1";
      request->self_contained = fields[5] == "1";
    } else if (tag == "reached" && fields.size() == 3 && request != nullptr) {
      SetInOrder(&request->reached, &fields[1], &fields[2]);
    } else if (tag == "elsewhere" && fields.size() == 3 && request != nullptr) {
      SetInOrder(&request->elsewhere, &fields[1], &fields[2]);
    } else if (tag == "file" && fields.size() == 8 && request != nullptr) {
      std::optional<FileStamp> stamp = StampOf(fields);
      if (!stamp) return std::nullopt;
      request->files.push_back(std::move(*stamp));
    } else if (tag == "input" && fields.size() == 8 && request != nullptr) {
      std::optional<FileStamp> stamp = StampOf(fields);
      if (!stamp) return std::nullopt;
      request->inputs.push_back(std::move(*stamp));
    } else if (tag == "product" && fields.size() == 8 && request != nullptr &&
               request->product.path.empty()) {
      std::optional<FileStamp> stamp = StampOf(fields);
      if (!stamp || stamp->path.empty()) return std::nullopt;
      request->product = std::move(*stamp);
    } else if (tag == "output" && fields.size() == 8 && unit != nullptr) {
      std::optional<FileStamp> stamp = StampOf(fields);
      if (!stamp) return std::nullopt;
      unit->outputs.push_back(std::move(*stamp));
    } else if (tag == "unit" && fields.size() == 6 && IsFlag(fields[5])) {
      // Must be derived before the name is moved into the record below.
      std::string key = UnitKey(fields[1]);
      if (key.empty()) return std::nullopt;
      const std::size_t before = state.units.size();
      auto added = state.units.try_emplace(state.units.end(), std::move(key),
                                           UnitRecord{std::move(fields[1]),
                                                      std::move(fields[2]),
                                                      std::move(fields[3]),
                                                      std::move(fields[4]),
                                                      fields[5] == "1",
                                                      {}});
      // Also catches two .ppu names that differ only in case, as they have the same key.
      if (state.units.size() == before) return std::nullopt;
      unit = &added->second;
    } else {
      return std::nullopt;
    }
  }
  // Reached without a header when the text holds nothing but line ends.
  if (!header) return std::nullopt;
  return state;
}

bool ReadsBackAsItIs(const FolderState& state) {
  for (const auto& [key, unit] : state.units) {
    if (key.empty() || key != UnitKey(unit.ppu)) return false;
  }
  return true;
}

bool ChangedUnseenByFpc(const FileStamp& before, const std::optional<FileStamp>& now) {
  // A file that was absent before and still is has not changed.
  if (!now || IsAbsent(*now)) return !IsAbsent(before);
  if (IsAbsent(before)) return true;
  if (SameContent(before, *now)) return false;
  // Other contents at 5.2 s and then 5.9 s fall in the same second, so fpc would miss the change.
  // From 5.9 s to 6.1 s the second differs, and fpc can see it for itself.
  return WholeSecond(now->modified) == WholeSecond(before.modified);
}

Housekeeping PlanBeforeCompile(FolderState* state, const FolderListing& listing,
                               const std::string& request, const RequestRecord& now,
                               const BuildProgress& progress,
                               const std::function<bool(const std::string&)>& file_exists) {
  // The steps depend on their order: unknown files are found while all records are still there,
  // then unusable records go, then reuse or a fresh start is decided, and last the remaining units
  // are parked or restored. The state is changed as if the plan had already been carried out.
  Housekeeping plan;
  std::set<std::string> recorded_ppus;
  std::set<std::string> recorded_parked;
  for (const auto& [key, unit] : state->units) {
    if (!unit.parked) {
      recorded_ppus.insert(unit.ppu);
      continue;
    }
    recorded_parked.insert(unit.ppu);
    if (!unit.copy.empty()) recorded_parked.insert(unit.copy);
    for (const FileStamp& output : unit.outputs) recorded_parked.insert(output.path);  // its .o
  }
  for (const std::string& ppu : listing.ppus) {
    // A .ppu that is recorded as parked but lies in the folder is not listed here; its record is
    // dropped further down.
    if (recorded_ppus.count(ppu) == 0 && recorded_parked.count(ppu) == 0) {
      plan.unknown_ppus.push_back(ppu);
    }
  }
  for (const std::string& name : listing.parked) {
    if (recorded_parked.count(name) == 0) plan.unknown_parked.push_back(name);
  }
  std::set<std::string> recorded_copies;
  for (auto& [key, unit] : state->units) {
    if (unit.parked || unit.copy.empty()) continue;
    // A copy that is gone is made again when the unit is reached.
    if (listing.copies.count(unit.copy) == 0) {
      // For a unit of the request itself, the empty name makes LastCompileHolds answer no, so that
      // fpc runs and the copy can be made again.
      unit.copy.clear();
    } else {
      recorded_copies.insert(unit.copy);
    }
  }
  for (const std::string& name : listing.copies) {
    if (recorded_copies.count(name) == 0) plan.unknown_copies.push_back(name);
  }

  auto drop_if = [&](const std::function<bool(const UnitRecord&)>& doomed) {
    for (auto it = state->units.begin(); it != state->units.end();) {
      if (doomed(it->second)) {
        // Copied before the erase, because the caller needs the names of the files that go.
        plan.dropped.push_back(it->second);
        it = state->units.erase(it);
      } else {
        ++it;
      }
    }
  };
  // A record that does not match the folder, or a unit that cannot be made again.
  drop_if([&](const UnitRecord& unit) {
    const bool in_sight = listing.ppus.count(unit.ppu) != 0;
    const bool parked = listing.parked.count(unit.ppu) != 0;
    // A parked unit must lie in the park folder and not in the output folder as well; a unit in
    // sight must lie in the output folder.
    if (unit.parked ? (!parked || in_sight) : !in_sight) return true;
    return unit.source.empty() || !file_exists(unit.source);
  });

  // Goes by this build and not by the parked flag, so a parked unit that is about to be restored
  // already counts as visible.
  auto visible = [&](const std::string& key, const UnitRecord& unit) {
    return progress.reached.count(key) != 0 || unit.producer == request;
  };
  auto last = state->requests.find(request);
  bool scratch =
      last == state->requests.end() || !last->second.known || last->second.identity != now.identity;
  if (!scratch) {
    std::map<std::string, const FileStamp*> files;
    for (const FileStamp& file : now.files) files[file.path] = &file;
    // A path missing from the new record counts as a file gone. A path that is new there does not
    // force a fresh start, but LastCompileHolds will find the lists different.
    for (const FileStamp& file : last->second.files) {
      auto found = files.find(file.path);
      std::optional<FileStamp> current;
      if (found != files.end()) current = *found->second;
      if (ChangedUnseenByFpc(file, current)) scratch = true;
    }
    for (const auto& [key, mark] : last->second.reached) {
      // Relies on the first drop_if having run: a unit whose source is gone no longer has a record
      // here, which forces the fresh start.
      auto unit = state->units.find(key);
      if (unit == state->units.end() || !visible(key, unit->second)) scratch = true;
    }
    for (const auto& [path, mark] : last->second.elsewhere) {
      // Looks at existence alone; a changed .ppu in another folder shows in its mark, which
      // LastCompileHolds compares.
      if (!file_exists(path)) scratch = true;
    }
  }
  if (scratch) {
    drop_if([&](const UnitRecord& unit) { return unit.producer == request; });
  } else {
    // Must be copied before the assignment below, which overwrites the record that `last` points
    // to.
    plan.last = last->second;
  }
  state->requests[request] = now;

  for (auto& [key, unit] : state->units) {
    const bool in_sight = visible(key, unit);
    if (in_sight && unit.parked) {
      // Copied before the flag changes, so the entries of both lists still tell where the files
      // lie now: parked in to_restore, not parked in to_park.
      plan.to_restore.push_back(unit);
      unit.parked = false;
    } else if (!in_sight && !unit.parked) {
      plan.to_park.push_back(unit);
      unit.parked = true;
    }
  }
  return plan;
}

bool LastCompileHolds(const FolderState& state, const std::string& request,
                      const RequestRecord& last, const RequestRecord& now, const UnitMarks& marks) {
  // Pass the record from the plan as `last`, since the one in `state` has been replaced by then. A
  // record with neither a reached unit nor a product gives nothing to check and does not count as
  // holding.
  if (!last.known || !last.succeeded || !last.self_contained || last.identity != now.identity ||
      (last.reached.empty() && last.product.path.empty())) {
    return false;
  }
  auto same = [](const std::vector<FileStamp>& before, const std::vector<FileStamp>& after) {
    if (before.size() != after.size()) return false;
    // Compared position by position, so the same files in another order count as a change.
    for (std::size_t i = 0; i < before.size(); ++i) {
      if (before[i].path != after[i].path || !SameContent(before[i], after[i])) return false;
    }
    return true;
  };
  if (!same(last.files, now.files) || !same(last.inputs, now.inputs)) return false;
  for (const auto& [key, mark] : last.reached) {
    auto unit = state.units.find(key);
    // RecordAfterCompile leaves the marks empty, so until they are filled in, a reached unit makes
    // this answer no.
    if (unit == state.units.end() || unit->second.parked || mark.empty()) return false;
    const bool own = unit->second.producer == request;
    if (own && unit->second.copy.empty()) return false;
    if (marks.unit(unit->second, own) != mark) return false;
  }
  for (const auto& [path, mark] : last.elsewhere) {
    if (mark.empty() || marks.elsewhere(path) != mark) return false;
  }
  return true;
}

AfterCompile RecordAfterCompile(FolderState* state, const std::string& request,
                                const std::vector<WrittenUnit>& written,
                                const std::optional<OpenedUnits>& opened,
                                const std::set<std::string>& compiled, bool succeeded) {
  AfterCompile after;
  // Taken before the written units are entered, so it holds what was in sight from earlier
  // compiles.
  std::set<std::string> in_sight;
  for (const auto& [key, unit] : state->units) {
    if (!unit.parked) in_sight.insert(key);
  }
  std::set<std::string> written_keys;
  for (const WrittenUnit& unit : written) {
    const std::string key = UnitKey(unit.ppu);
    // Replaces the whole record: a unit that another request wrote now belongs to this one, and
    // its output stamps start empty.
    state->units[key] = {unit.ppu, request, unit.source, unit.copy, false, {}};
    written_keys.insert(key);
  }
  if (!succeeded) {
    // Applies to units of any producer: fpc began them again and wrote no new .ppu, so the older
    // one is not kept.
    for (const std::string& key : compiled) {
      auto unit = state->units.find(key);
      if (written_keys.count(key) != 0 || unit == state->units.end()) continue;
      after.dropped.push_back(unit->second);
      state->units.erase(unit);
    }
  }

  std::set<std::string> reached = written_keys;
  for (const std::string& key : opened ? std::set<std::string>() : in_sight) {
    // A unit in sight at the start may just have been dropped as begun but not written.
    if (state->units.count(key) != 0) reached.insert(key);
  }
  if (opened) {
    for (const std::string& ppu : opened->here) {
      const std::string key = UnitKey(ppu);
      auto unit = state->units.find(key);
      // An opened .ppu without a record, or with a parked one, is not counted as reached.
      if (unit != state->units.end() && !unit->second.parked) reached.insert(key);
    }
  }

  // A unit of its own that a whole compile no longer reached is made by no
  // compile of this build: it goes. A failed compile may have stopped short
  // of it, so it only goes out of sight until the next compile of the request.
  for (auto it = state->units.begin(); it != state->units.end();) {
    UnitRecord& unit = it->second;
    if (unit.producer != request || reached.count(it->first) != 0) {
      // The outer test lets through units of other requests and reached ones; with this producer
      // the unit is therefore reached and its own, and lacks its copy.
      if (unit.producer == request && succeeded && unit.copy.empty()) {
        after.need_copy.push_back(it->first);
      }
      ++it;
    } else if (succeeded) {
      after.dropped.push_back(unit);
      it = state->units.erase(it);
    } else {
      // A unit parked already is not listed again, as its files are no longer in the output
      // folder.
      if (!unit.parked) after.to_park.push_back(unit);
      unit.parked = true;
      ++it;
    }
  }
  RequestRecord& record = state->requests[request];
  record.reached.clear();
  // Empty marks stand for "not told yet"; the caller has to fill them in before the record can
  // serve for reuse.
  for (const std::string& key : reached) record.reached[key] = "";
  record.elsewhere.clear();
  if (opened) {
    for (const std::string& path : opened->elsewhere) record.elsewhere[path] = "";
  }
  // When this is false, the next PlanBeforeCompile for the request starts from scratch.
  record.known = opened.has_value();
  record.succeeded = succeeded;
  // Stays false unless the caller sets it afterwards, and until then LastCompileHolds answers no.
  record.self_contained = false;
  after.reached = std::move(reached);
  return after;
}

}  // namespace qxkpd
