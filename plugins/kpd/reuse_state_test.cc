/*
 * Checks how the record of a folder's past compiles is written, read and used, with hand-made
 * states and no compiler run. The first tests cover its text form and the rule for source changes
 * that fpc would not notice. The others surround a compile: PlanBeforeCompile weighs the state
 * against a listing of the folder, updates the state and names the units to park, restore or drop,
 * and RecordAfterCompile enters what was written and opened. LastCompileHolds tells from such
 * records whether the last result still stands. Plans move no files, so a test of two plans
 * updates the listing itself.
 */
#include "kpd/reuse_state.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qxkpd {
namespace {

// File times are counted in nanoseconds, so 100 * kSecond + 250 lies 250 ns into second 100.
constexpr long long kSecond = 1000000000LL;

TEST(ReuseStateTest, AStateReadsBackAsItWasWritten) {
  FolderState state;
  // The tab in this path, and the line ends and "%" in the identity below, are the characters the
  // text form uses itself to part fields, end lines and begin escapes. Written as they are, they
  // would break the lines apart.
  RequestRecord& request = state.requests["/t/Lib Source/Make\tRTL.pas"];
  request.identity = "5:fpc 1\n3:-O3\n12:100% of it\r\n";
  request.files = {{"/t/RTL/KpSystem.pas", 1700000000123456789LL, 555, 1700000000123456790LL, 77,
                    "0123456789abcdef0123456789abcdef", 1700000009000000000LL},
                   {"/t/RTL/a.inc", -5, 0}};
  // A unit with an empty mark must come back as an entry with an empty value, not vanish from the
  // map.
  request.reached = {{"kpsystem", "version 1 2 3"}, {"makertl", ""}};
  request.elsewhere = {{"/t/Other/KpShare.ppu", "checksums 1 2 3"}};
  request.known = true;
  request.succeeded = false;
  request.self_contained = true;
  // A request with no identity, files or units has to survive as well, since its presence alone
  // makes the states equal.
  state.requests["/t/MakeTP70.pas"].known = false;
  state.units["kpsystem"] = {
      "KpSystem.ppu",
      "/t/MakeRTL.pas",
      "/t/RTL/KpSystem.pas",
      "KpSystem.KPU",
      false,
      {{"KpSystem.ppu", 1, 2, 3, 4, "ab", 5}, {"KpSystem.o", 6, 7, 8, 9, "cd", 10}}};
  // The counterpart of the unit above: parked, with no copy and no outputs, so that both values of
  // the flag and an empty last name are written.
  state.units["kpcrt"] = {"kpcrt.ppu", "/t/MakeTP70.pas", "/t/TP70/kpcrt.pas", "", true};

  const std::string text = FormatFolderState(state);
  // Searching backwards from position 0 can only match at the very start, so this asks whether the
  // text begins with the header line.
  EXPECT_EQ(text.rfind("qxkpd-state 2\n", 0), 0u);
  EXPECT_EQ(ParseFolderState(text), state);
  EXPECT_EQ(ParseFolderState(FormatFolderState(FolderState())), FolderState());
  EXPECT_TRUE(ReadsBackAsItIs(state));
  EXPECT_TRUE(ReadsBackAsItIs(FolderState()));

  // A unit kept under another key than its .ppu's reads back under that one, or not at all.
  const struct {
    const char* key;
    const char* ppu;
  } misfiled[] = {{"kpother", "KpSystem.ppu"}, {"KpSystem", "KpSystem.ppu"}, {"", ".ppu"}};
  // The first two rows add a second record of KpSystem.ppu beside the one under "kpsystem", so the
  // text names one unit twice. The last has a .ppu with nothing before its extension, which leaves
  // no name to file it under.
  for (const auto& c : misfiled) {
    FolderState odd = state;
    odd.units[c.key] = {c.ppu, "/t/MakeRTL.pas", "/t/RTL/x.pas", "", false};
    EXPECT_FALSE(ReadsBackAsItIs(odd)) << c.key;
    EXPECT_NE(ParseFolderState(FormatFolderState(odd)), odd) << c.key;
  }
}

// Parsing is all or nothing: one bad line refuses the whole text, and no half-read state comes
// back.
TEST(ReuseStateTest, AnythingElseIsNoState) {
  // The order of lines carries meaning: "file" and "reached" lines belong to the request above
  // them, "output" lines to the unit above them.
  const std::string good =
      "qxkpd-state 2\nrequest\t/t/M.pas\tid\t1\t1\t0\nfile\t/t/a.pas\t10\t20\t30\t40\th\t50\n"
      "reached\tm\tversion 1\nunit\tM.ppu\t/t/M.pas\t/t/M.pas\tM.KPU\t0\n"
      "output\tM.ppu\t1\t2\t3\t4\th\t5\n";
  // Shows that these line forms are accepted, so that the refusals below come from the one thing
  // wrong in each row.
  ASSERT_TRUE(ParseFolderState(good));
  // After the first three rows the header is right and a later line is at fault: a flag missing or
  // not 0 or 1, a number with letters in it, a line with no owner, or a key that comes twice.
  // Units are compared without regard to case, so M.ppu and m.PPU are the same one.
  const char* const bad[] = {
      "",
      "qxkpd-state 1\n",  // an earlier form
      "qxkpd-state 2",    // cut before its end
      "qxkpd-state 2\nrequest\t/t/M.pas\tid\t1\t1\n",
      "qxkpd-state 2\nrequest\t/t/M.pas\tid\t1\t1\t2\n",
      "qxkpd-state 2\nfile\t/t/a.pas\t10\t20\t30\t40\th\t50\n",  // a file of no request
      "qxkpd-state 2\noutput\tM.ppu\t1\t2\t3\t4\th\t5\n",        // an output of no unit
      "qxkpd-state 2\nrequest\t/t/M.pas\tid\t1\t1\t0\nfile\t/t/a.pas\tten\t20\t30\t40\th\t50\n",
      "qxkpd-state 2\nrequest\t/t/M.pas\tid\t1\t1\t0\nfile\t/t/a.pas\t10\t20x\t30\t40\th\t50\n",
      "qxkpd-state 2\nrequest\t/t/M.pas\tid\t1\t1\t0\nfile\t/t/a.pas\t10\t20\n",  // the form before
      "qxkpd-state 2\nrequest\t/t/M.pas\tid\t1\t1\t0\nfile\t/t/a.pas\t10\t20\t30\t-4\th\t50\n",
      "qxkpd-state 2\nrequest\t/t/M.pas\tid\t1\t1\t0\nproduct\t\t1\t2\t3\t4\th\t5\n",
      "qxkpd-state 2\nrequest\t/t/M.pas\tid\t1\t1\t0\nrequest\t/t/M.pas\tid\t1\t1\t0\n",
      "qxkpd-state 2\nunit\tM.ppu\tr\ts\tc\t0\nunit\tm.PPU\tr\ts\tc\t0\n",  // one unit twice
      "qxkpd-state 2\nunit\tM.ppu\tr\ts\tc\tyes\n",
      "qxkpd-state 2\nunit\tM%4.ppu\tr\ts\tc\t0\n",  // no such escape
      "qxkpd-state 2\nunits\tM.ppu\tr\ts\tc\t0\n",
  };
  for (const char* text : bad) EXPECT_FALSE(ParseFolderState(text)) << text;
}

// The whole second decides: a time in another second, later or earlier, is a change fpc sees,
// while a difference inside the same second has to be caught here.
TEST(ReuseStateTest, FpcMissesAChangeWithinTheSecondOfTheRecordedTime) {
  const FileStamp before{"/t/a.pas", 100 * kSecond + 250, 40};
  const struct {
    const char* name;
    std::optional<FileStamp> now;
    // True when fpc would go on with its old result although the file is no longer the one
    // recorded.
    bool unseen;
  } cases[] = {
      {"unchanged", before, false},
      {"rewritten a second later", FileStamp{"/t/a.pas", 101 * kSecond + 250, 40}, false},
      {"set back to an earlier second", FileStamp{"/t/a.pas", 90 * kSecond, 41}, false},
      {"rewritten in the same second", FileStamp{"/t/a.pas", 100 * kSecond + 900, 40}, true},
      {"grown in the same second", FileStamp{"/t/a.pas", 100 * kSecond + 250, 41}, true},
      {"gone", std::nullopt, true},
      {"gone from a place looked at", AbsentStamp("/t/a.pas"), true},
  };
  // A file that is gone counts as unseen in both forms, as no stamp at all and as the stamp of an
  // absent file.
  for (const auto& c : cases) EXPECT_EQ(ChangedUnseenByFpc(before, c.now), c.unseen) << c.name;
  // Hashes tell where the stamps have them: the same contents, or other
  // contents with the time put back.
  const FileStamp hashed{"/t/a.pas", 100 * kSecond + 250, 40, 1, 2, "h1"};
  // Time and the two numbers after the size differ, but the hash is the same, so nothing needs
  // catching.
  EXPECT_FALSE(
      ChangedUnseenByFpc(hashed, FileStamp{"/t/a.pas", 100 * kSecond + 900, 40, 3, 4, "h1"}));
  // Time and size are equal here, so without the hashes this pair would pass for unchanged.
  EXPECT_TRUE(
      ChangedUnseenByFpc(hashed, FileStamp{"/t/a.pas", 100 * kSecond + 250, 40, 3, 4, "h2"}));
  // A place where fpc found no file: a file there now may be found first.
  EXPECT_FALSE(ChangedUnseenByFpc(AbsentStamp("/t/b.inc"), AbsentStamp("/t/b.inc")));
  // A recorded absence is still true when there is no stamp now, so the two ways to say "not
  // there" must agree.
  EXPECT_FALSE(ChangedUnseenByFpc(AbsentStamp("/t/b.inc"), std::nullopt));
  EXPECT_TRUE(ChangedUnseenByFpc(AbsentStamp("/t/b.inc"), before));
  // Before 1970 the second is counted down as well.
  EXPECT_TRUE(ChangedUnseenByFpc({"/t/a", -kSecond / 2, 1}, FileStamp{"/t/a", -kSecond / 4, 1}));
  // Rounding down puts -0.5 s and -0.25 s in second -1, but +0.25 s in second 0. Plain integer
  // division cuts toward zero and would put all three in second 0, making this change look unseen.
  EXPECT_FALSE(ChangedUnseenByFpc({"/t/a", -kSecond / 2, 1}, FileStamp{"/t/a", kSecond / 4, 1}));
}

// A folder of two groups as the last build left it: MakeA made KpA (used by
// KpB too), MakeB made KpB.
class PlanTest : public ::testing::Test {
 protected:
  // Leaves record and folder in full agreement, so that each test can disturb one thing and see
  // what follows from that alone.
  void SetUp() override {
    for (const char* request : {"/s/MakeA.pas", "/s/MakeB.pas"}) {
      RequestRecord& record = state_.requests[request];
      record.identity = "id";
      // Both requests list both sources in this order. Later tests rely on it: files[0] is KpA.pas
      // in second 10 and files[1] is KpB.pas in second 20.
      record.files = {{"/s/A/KpA.pas", 10 * kSecond, 100}, {"/s/B/KpB.pas", 20 * kSecond, 200}};
      record.succeeded = true;
    }
    state_.requests["/s/MakeA.pas"].reached = {{"kpa", "v"}, {"makea", "v"}};
    // MakeB reached kpa without producing it, so its record rests on a unit that another request
    // owns.
    state_.requests["/s/MakeB.pas"].reached = {{"kpa", "c"}, {"kpb", "v"}, {"makeb", "v"}};
    Unit("KpA", "/s/MakeA.pas", "/s/A/KpA.pas");
    Unit("MakeA", "/s/MakeA.pas", "/s/MakeA.pas");
    Unit("KpB", "/s/MakeB.pas", "/s/B/KpB.pas");
    Unit("MakeB", "/s/MakeB.pas", "/s/MakeB.pas");
    existing_ = {"/s/A/KpA.pas", "/s/B/KpB.pas", "/s/MakeA.pas", "/s/MakeB.pas"};
  }

  // Enters a unit in the state and in the listing at once, since a unit found in only one of them
  // is dropped or reported as unknown. Unit("KpA", ...) gives the key "kpa" with KpA.ppu and
  // KpA.KPU in sight.
  void Unit(const std::string& name, const std::string& producer, const std::string& source) {
    std::string key = name;
    std::transform(key.begin(), key.end(), key.begin(), ::tolower);
    state_.units[key] = {name + ".ppu", producer, source, name + ".KPU", false};
    listing_.ppus.insert(name + ".ppu");
    listing_.copies.insert(name + ".KPU");
  }

  // The record as it looks before a compile: identity and files are known, but what it reaches is
  // not, so that part is emptied. The request must still be in the state, because at() throws for
  // a missing key.
  RequestRecord Now(const std::string& request) const {
    RequestRecord now = state_.requests.at(request);
    now.reached.clear();
    return now;
  }

  // Works on state_ itself, so tests can look there for the changes a plan makes. Whether a file
  // exists is answered from existing_, never from the disk.
  Housekeeping Plan(const std::string& request, const RequestRecord& now) {
    return PlanBeforeCompile(
        &state_, listing_, request, now, progress_,
        [this](const std::string& file) { return existing_.count(file) != 0; });
  }

  static std::vector<std::string> Ppus(const std::vector<UnitRecord>& units) {
    std::vector<std::string> names;
    for (const UnitRecord& unit : units) names.push_back(unit.ppu);
    return names;
  }

  FolderState state_;
  FolderListing listing_;
  // Empty for the first compile of a build; a test fills it to pretend that other requests were
  // compiled before.
  BuildProgress progress_;
  std::set<std::string> existing_;
};

TEST_F(PlanTest, TheFirstCompileOfABuildSeesOnlyItsOwnUnits) {
  // With no progress yet, only MakeA's own units may stay in sight, and the two of MakeB are to be
  // parked.
  const Housekeeping plan = Plan("/s/MakeA.pas", Now("/s/MakeA.pas"));
  EXPECT_EQ(Ppus(plan.to_park), (std::vector<std::string>{"KpB.ppu", "MakeB.ppu"}));
  EXPECT_TRUE(plan.to_restore.empty());
  EXPECT_TRUE(plan.dropped.empty());
  EXPECT_TRUE(plan.unknown_ppus.empty());
  // The previous record is handed out here because its place in the state is taken by the new one,
  // in which nothing is reached yet.
  ASSERT_TRUE(plan.last);
  EXPECT_EQ(plan.last->reached, (std::map<std::string, std::string>{{"kpa", "v"}, {"makea", "v"}}));
  // The plan sets the flags itself, before any file has moved, so the caller has to carry out the
  // moves for state and folder to agree again.
  EXPECT_TRUE(state_.units["kpb"].parked);
  EXPECT_FALSE(state_.units["kpa"].parked);

  // The next compile of the build sees what the first one reached, and its own.
  listing_.ppus = {"KpA.ppu", "MakeA.ppu"};
  listing_.copies = {"KpA.KPU", "MakeA.KPU"};
  // Stands for the moves the first plan asked for. Were the listing left as it was, KpB and MakeB
  // would be recorded as parked but found in sight, and would be dropped instead of restored.
  listing_.parked = {"KpB.ppu", "KpB.KPU", "MakeB.ppu", "MakeB.KPU"};
  progress_.requests = {"/s/MakeA.pas"};
  // MakeB's last compile reached kpa, so its record is of use only when kpa was reached earlier in
  // this build.
  progress_.reached = {"kpa", "makea"};
  const Housekeeping next = Plan("/s/MakeB.pas", Now("/s/MakeB.pas"));
  EXPECT_EQ(Ppus(next.to_restore), (std::vector<std::string>{"KpB.ppu", "MakeB.ppu"}));
  EXPECT_TRUE(next.to_park.empty());
  EXPECT_TRUE(next.dropped.empty());
  EXPECT_TRUE(next.last);
}

TEST_F(PlanTest, WhatNoRecordNamesGoes) {
  // One stray has a .ppu and a copy, the other only a copy, so the two lists are shown to be
  // filled separately.
  listing_.ppus.insert("KpStray.ppu");
  listing_.copies.insert("KpStray.KPU");
  listing_.copies.insert("KpOld.KPU");
  // KpB is out of sight with its .o, which its record names.
  UnitRecord& parked = state_.units["kpb"];
  parked.parked = true;
  // The .o is known through this list alone; without it KpB.o would be reported among the unknown
  // parked files.
  parked.outputs = {{"KpB.ppu", 1, 2}, {"KpB.o", 3, 4}, {"KpB.KPU", 1, 2}};
  listing_.ppus.erase("KpB.ppu");
  listing_.copies.erase("KpB.KPU");
  listing_.parked = {"KpGone.ppu", "KpGone.KPU", "KpB.ppu", "KpB.o", "KpB.KPU"};
  const Housekeeping plan = Plan("/s/MakeA.pas", Now("/s/MakeA.pas"));
  EXPECT_EQ(plan.unknown_ppus, std::vector<std::string>{"KpStray.ppu"});
  EXPECT_EQ(plan.unknown_copies, (std::vector<std::string>{"KpOld.KPU", "KpStray.KPU"}));
  // Capitals sort before small letters, which puts KpGone.KPU ahead of KpGone.ppu.
  EXPECT_EQ(plan.unknown_parked, (std::vector<std::string>{"KpGone.KPU", "KpGone.ppu"}));
}

TEST_F(PlanTest, UnitsThatDoNotMatchTheFolderOrHaveNoSourceAreDropped) {
  listing_.ppus.erase("KpB.ppu");       // recorded in sight, not there
  state_.units["makeb"].parked = true;  // recorded out of sight, but in sight
  existing_.erase("/s/A/KpA.pas");      // its source is gone
  listing_.copies.erase("MakeA.KPU");   // a copy that went: made again later
  const Housekeeping plan = Plan("/s/MakeB.pas", Now("/s/MakeB.pas"));
  // KpA lost its source, KpB is missing from where it was recorded, and MakeB lies in the wrong
  // place. MakeA only lost its copy, which is forgotten while the unit stays.
  EXPECT_EQ(Ppus(plan.dropped), (std::vector<std::string>{"KpA.ppu", "KpB.ppu", "MakeB.ppu"}));
  EXPECT_EQ(state_.units.size(), 1u);
  EXPECT_EQ(state_.units["makea"].copy, "");
  EXPECT_TRUE(state_.units["makea"].parked);  // not reached yet in this build
  // MakeB reached KpA, which is gone: MakeB starts from scratch.
  EXPECT_FALSE(plan.last);
}

// Starting from scratch means that no last record is handed out and the request's own units leave
// the state, so fpc cannot take them up again. Changes that fpc notices by itself do not call for
// it.
TEST_F(PlanTest, ARequestStartsFromScratchWhenItsLastCompileCannotBeTrusted) {
  const struct {
    const char* name;
    // A change may touch the new record, the state or the progress; those that need the last two
    // reach them through the fixture.
    std::function<void(RequestRecord&)> change;
    bool scratch;
  } cases[] = {
      {"nothing changed", [](RequestRecord&) {}, false},
      {"a file changed where fpc sees it",
       [](RequestRecord& now) { now.files[0].modified += kSecond; }, false},
      {"a new file",
       [](RequestRecord& now) {
         now.files.push_back({"/s/A/n", 1, 1});
       },
       false},
      {"another identity", [](RequestRecord& now) { now.identity = "other"; }, true},
      {"a file changed within its second", [](RequestRecord& now) { now.files[0].modified += 1; },
       true},
      {"a file gone", [](RequestRecord& now) { now.files.erase(now.files.begin()); }, true},
      {"what fpc opened was not known",
       [this](RequestRecord&) { state_.requests["/s/MakeB.pas"].known = false; }, true},
      {"no record", [this](RequestRecord&) { state_.requests.erase("/s/MakeB.pas"); }, true},
      {"a unit it reached out of sight", [this](RequestRecord&) { progress_.reached.clear(); },
       true},
      {"a .ppu of another folder gone",
       [this](RequestRecord&) { state_.requests["/s/MakeB.pas"].elsewhere["/o/KpX.ppu"] = "c"; },
       true},
      {"a .ppu of another folder there",
       [this](RequestRecord&) {
         // Only the presence of the .ppu counts for the plan; its mark is compared in
         // LastCompileHolds.
         state_.requests["/s/MakeB.pas"].elsewhere["/o/KpX.ppu"] = "c";
         existing_.insert("/o/KpX.ppu");
       },
       false},
  };
  const FolderState start = state_;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The changes write to the fixture's own members, so state, files and progress are all put
    // back before each case.
    state_ = start;
    existing_ = {"/s/A/KpA.pas", "/s/B/KpB.pas", "/s/MakeA.pas", "/s/MakeB.pas"};
    progress_.requests = {"/s/MakeA.pas"};
    // Without kpa here even the unchanged case would start from scratch, since MakeB reached that
    // unit.
    progress_.reached = {"kpa", "makea"};
    // Taken before the change runs, because one case erases the very record that Now reads.
    RequestRecord now = Now("/s/MakeB.pas");
    c.change(now);
    const Housekeeping plan = Plan("/s/MakeB.pas", now);
    EXPECT_EQ(!plan.last, c.scratch);
    EXPECT_EQ(state_.units.count("kpb") == 0, c.scratch);
    EXPECT_EQ(state_.units.count("makeb") == 0, c.scratch);
    EXPECT_EQ(state_.units.count("kpa"), 1u);  // not its own
    // The new record replaces the old one in every case, also where there was none before.
    EXPECT_EQ(state_.requests["/s/MakeB.pas"], now);
  }
}

// After MakeA and MakeB compiled in this build, MakeB's compile still holds
// unless one of its grounds moved.
TEST_F(PlanTest, ALastCompileHoldsWhileAllItRestsOnIsTheSame) {
  // A reference into state_, so these settings are part of the copy that each case starts from.
  RequestRecord& last = state_.requests["/s/MakeB.pas"];
  last.self_contained = true;
  last.reached = {{"kpa", "checksums 1"}, {"kpb", "version 2"}, {"makeb", "version 3"}};
  last.elsewhere = {{"/o/KpX.ppu", "checksums 4"}};
  std::map<std::string, std::string> marks = {{"KpA.ppu", "checksums 1"},
                                              {"KpB.ppu", "version 2"},
                                              {"MakeB.ppu", "version 3"},
                                              {"/o/KpX.ppu", "checksums 4"}};
  UnitMarks probe;
  // The request's own units are asked for with `own` set and others without it. The marks follow
  // that split: "version" for what it wrote itself, "checksums" for what it merely used.
  probe.unit = [&](const UnitRecord& unit, bool own) {
    EXPECT_EQ(own, unit.producer == "/s/MakeB.pas") << unit.ppu;
    return marks[unit.ppu];
  };
  probe.elsewhere = [&](const std::string& path) { return marks[path]; };
  const struct {
    const char* name;
    std::function<void(FolderState&, RequestRecord&)> change;
    bool holds;
  } cases[] = {
      {"nothing changed", [](FolderState&, RequestRecord&) {}, true},
      {"not self-contained",
       [](FolderState& s, RequestRecord&) { s.requests["/s/MakeB.pas"].self_contained = false; },
       false},
      {"failed",
       [](FolderState& s, RequestRecord&) { s.requests["/s/MakeB.pas"].succeeded = false; }, false},
      {"a file changed", [](FolderState&, RequestRecord& now) { now.files[1].size += 1; }, false},
      {"a new file",
       [](FolderState&, RequestRecord& now) {
         now.files.push_back({"/s/n", 1, 1});
       },
       false},
      {"another identity", [](FolderState&, RequestRecord& now) { now.identity = "x"; }, false},
      {"a used unit with other checksums",
       [&](FolderState&, RequestRecord&) { marks["KpA.ppu"] = "checksums 9"; }, false},
      {"its own unit rewritten",
       [&](FolderState&, RequestRecord&) { marks["KpB.ppu"] = "version 9"; }, false},
      {"a .ppu of another folder with other checksums",
       [&](FolderState&, RequestRecord&) { marks["/o/KpX.ppu"] = "checksums 9"; }, false},
      {"a mark that could not be read",
       [&](FolderState&, RequestRecord&) { marks["KpA.ppu"] = ""; }, false},
      {"its own unit without its copy",
       [](FolderState& s, RequestRecord&) { s.units["kpb"].copy.clear(); }, false},
      {"a unit out of sight", [](FolderState& s, RequestRecord&) { s.units["kpa"].parked = true; },
       false},
  };
  const FolderState start = state_;
  const auto start_marks = marks;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FolderState state = start;
    marks = start_marks;
    // Copied before the change, so a case that alters the recorded flags leaves the new record
    // alone and shows that the recorded ones decide.
    RequestRecord now = state.requests["/s/MakeB.pas"];
    now.reached.clear();
    c.change(state, now);
    EXPECT_EQ(LastCompileHolds(state, "/s/MakeB.pas", state.requests["/s/MakeB.pas"], now, probe),
              c.holds);
  }
}

TEST_F(PlanTest, ASuccessfulCompileRecordsWhatItWroteAndReached) {
  progress_.reached = {"kpa", "makea"};  // MakeA compiled before in this build
  // The plan's answer is not needed, but the call is: it puts the new record in the state, and
  // RecordAfterCompile completes that record.
  Plan("/s/MakeB.pas", Now("/s/MakeB.pas"));
  state_.units["kpb"].copy.clear();  // lost since
  const std::vector<WrittenUnit> written = {{"MakeB.ppu", "/s/MakeB.pas", "MakeB.KPU"},
                                            {"KpC.ppu", "/s/B/KpC.pas", "KpC.KPU"}};
  OpenedUnits opened;
  // KpA belongs to MakeA and still counts as reached, while notes.txt is no .ppu and counts for
  // nothing.
  opened.here = {"KpA.ppu", "KpB.ppu", "MakeB.ppu", "KpC.ppu", "notes.txt"};
  opened.elsewhere = {"/o/KpX.ppu"};
  const AfterCompile after =
      RecordAfterCompile(&state_, "/s/MakeB.pas", written, opened, {"makeb", "kpc"}, true);
  EXPECT_EQ(after.reached, (std::set<std::string>{"kpa", "kpb", "kpc", "makeb"}));
  // KpB was reached but its copy was lost above; the units just written came with theirs.
  EXPECT_EQ(after.need_copy, std::vector<std::string>{"kpb"});
  EXPECT_TRUE(after.to_park.empty());
  EXPECT_TRUE(after.dropped.empty());
  EXPECT_EQ(state_.units["kpc"],
            (UnitRecord{"KpC.ppu", "/s/MakeB.pas", "/s/B/KpC.pas", "KpC.KPU", false}));
  const RequestRecord& record = state_.requests["/s/MakeB.pas"];
  EXPECT_EQ(record.reached.size(), 4u);
  EXPECT_EQ(record.elsewhere.count("/o/KpX.ppu"), 1u);
  EXPECT_TRUE(record.known);
  EXPECT_TRUE(record.succeeded);

  // Units of its own that it no longer reaches go.
  opened.here = {"MakeB.ppu"};
  // Nothing is written or begun this time, and only MakeB.ppu is opened.
  const AfterCompile next = RecordAfterCompile(&state_, "/s/MakeB.pas", {}, opened, {}, true);
  EXPECT_EQ(Ppus(next.dropped), (std::vector<std::string>{"KpB.ppu", "KpC.ppu"}));
  EXPECT_TRUE(next.to_park.empty());
  EXPECT_EQ(state_.units.count("kpb"), 0u);
  // KpA was not reached either, but only the producer's own compile may drop a unit.
  EXPECT_EQ(state_.units.count("kpa"), 1u);  // not its own
}

TEST_F(PlanTest, AFailedCompileDropsWhatItBeganAndDidNotWrite) {
  progress_.reached = {"kpa"};
  Plan("/s/MakeB.pas", Now("/s/MakeB.pas"));
  OpenedUnits opened;
  opened.here = {"KpA.ppu", "KpB.ppu"};
  // KpB and KpC were begun but only KpC was written, so KpB can no longer be relied on and goes.
  const AfterCompile after = RecordAfterCompile(
      &state_, "/s/MakeB.pas", {{"KpC.ppu", "/s/B/KpC.pas", ""}}, opened, {"kpb", "kpc"}, false);
  EXPECT_EQ(Ppus(after.dropped), std::vector<std::string>{"KpB.ppu"});
  EXPECT_TRUE(after.need_copy.empty());
  // MakeB was neither begun nor opened. A failed compile may have stopped before it, so it is
  // parked, where the success above would have dropped it.
  EXPECT_EQ(Ppus(after.to_park), std::vector<std::string>{"MakeB.ppu"});
  EXPECT_EQ(state_.units["kpc"].copy, "");
  EXPECT_FALSE(state_.requests["/s/MakeB.pas"].succeeded);
}

TEST_F(PlanTest, WithoutKnowingWhatFpcOpenedEverythingInSightCountsAsReached) {
  progress_.reached = {"kpa"};
  Plan("/s/MakeB.pas", Now("/s/MakeB.pas"));
  const AfterCompile after =
      RecordAfterCompile(&state_, "/s/MakeB.pas", {}, std::nullopt, {"makeb"}, true);
  // Kpa alone had been reached, so the plan parked makea; what is left in sight is kpa and MakeB's
  // own two units.
  EXPECT_EQ(after.reached, (std::set<std::string>{"kpa", "kpb", "makeb"}));
  EXPECT_TRUE(after.to_park.empty());
  // A record marked this way makes the next plan for MakeB start from scratch.
  EXPECT_FALSE(state_.requests["/s/MakeB.pas"].known);
}

}  // namespace
}  // namespace qxkpd
