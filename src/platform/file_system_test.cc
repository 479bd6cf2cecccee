// The behaviour that both file systems promise, run against each of them.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/file_system.h"
#include "platform/posix_file_system.h"
#include "support/memory_file_system.h"
#include "support/temp_dir.h"

namespace platform {
namespace {

// Arranges and inspects state behind the interface's back, exactly as
// spelled.
class Backend {
 public:
  virtual ~Backend() = default;
  virtual FileSystem& fs() = 0;
  virtual std::string root() const = 0;  // absolute, no trailing "/"
  // The default for `read_only` stands only here. Default arguments go by the static type, so the
  // tests get it by calling through a Backend pointer.
  virtual void AddFile(const std::string& name, const std::string& contents,
                       bool read_only = false) = 0;
  virtual void AddDir(const std::string& name) = 0;
  virtual void AddSymlink(const std::string& name, const std::string& target) = 0;
  // The names in a directory as stored, byte order.
  virtual std::vector<std::string> Names(const std::string& dir) = 0;
  std::string Path(const std::string& name) const { return root() + "/" + name; }
};

// Works on a real temporary directory with the standard library and chmod, not with the file
// system under test, so a fault in its case-blind lookup cannot hide in the arranging.
class PosixBackend : public Backend {
 public:
  FileSystem& fs() override { return fs_; }
  std::string root() const override { return temp_.path(); }
  void AddFile(const std::string& name, const std::string& contents, bool read_only) override {
    // The temporary stream is closed at the end of this statement, so the contents are written out
    // before the chmod takes the write permission away.
    std::ofstream(Path(name), std::ios::binary) << contents;
    if (read_only) chmod(Path(name).c_str(), 0444);
  }
  void AddDir(const std::string& name) override { std::filesystem::create_directory(Path(name)); }
  void AddSymlink(const std::string& name, const std::string& target) override {
    // The standard call takes the target first and the link second, the reverse of AddSymlink. A
    // relative target is read from the folder that holds the link.
    std::filesystem::create_symlink(target, Path(name));
  }
  std::vector<std::string> Names(const std::string& dir) override {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Path(dir))) {
      names.push_back(entry.path().filename().string());
    }
    // A directory iterator promises no order, and the tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  test_support::TempDir temp_;
  PosixFileSystem fs_;
};

// Keeps its tree in memory below "/t". That root must exist before a test adds entries, so the
// constructor makes it.
class MemoryBackend : public Backend {
 public:
  MemoryBackend() { fs_.AddDir("/t"); }
  FileSystem& fs() override { return fs_; }
  std::string root() const override { return "/t"; }
  void AddFile(const std::string& name, const std::string& contents, bool read_only) override {
    fs_.AddFile(Path(name), contents, read_only);
  }
  void AddDir(const std::string& name) override { fs_.AddDir(Path(name)); }
  void AddSymlink(const std::string& name, const std::string& target) override {
    fs_.AddSymlink(Path(name), target);
  }
  std::vector<std::string> Names(const std::string& dir) override {
    std::vector<std::string> names;
    // An empty `dir` means the root: "" gives the prefix "/t/", and "d" gives "/t/d/".
    const std::string prefix = dir.empty() ? root() + "/" : Path(dir) + "/";
    for (const std::string& path : fs_.AllPaths()) {
      if (path.rfind(prefix, 0) != 0) continue;
      std::string rest = path.substr(prefix.size());
      // A path may end in "/", which is cut off so that the bare name is listed. For the prefix
      // "/t/d/", the path "/t/d/Sub/" yields "Sub", "/t/d/Sub/inner.kpr" is dropped for its inner
      // "/", and "/t/d/" itself leaves nothing. The names keep the order in which AllPaths gives
      // them.
      if (!rest.empty() && rest.back() == '/') rest.pop_back();
      if (!rest.empty() && rest.find('/') == std::string::npos) names.push_back(rest);
    }
    return names;
  }

 private:
  test_support::MemoryFileSystem fs_;
};

// Puts one space between names, so a whole listing can be compared with one readable string. An
// empty list gives "".
std::string Join(const std::vector<std::string>& names) {
  std::string joined;
  for (const std::string& name : names) joined += (joined.empty() ? "" : " ") + name;
  return joined;
}

// Runs a test body against the backend that the parameter names, with a fresh one for each test.
// Tests arrange through `backend_`, which takes names exactly as spelled, and act through fs(),
// which resolves them case-blind; mixing up the two would hide errors of spelling.
class FileSystemTest : public testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (GetParam() == "posix") {
      backend_ = std::make_unique<PosixBackend>();
    } else {
      backend_ = std::make_unique<MemoryBackend>();
    }
  }
  FileSystem& fs() { return backend_->fs(); }
  std::string Path(const std::string& name) { return backend_->Path(name); }
  std::string Read(const std::string& name) {
    std::string contents;
    // A failed read gives a text that no test writes, so it cannot be taken for an empty file.
    if (!fs().ReadFile(Path(name), false, &contents)) return "<unreadable>";
    return contents;
  }
  std::string Listing(const std::string& pattern, unsigned mask) {
    std::vector<std::string> names;
    for (const DirEntry& entry : fs().Search(Path(pattern), mask)) names.push_back(entry.name);
    return Join(names);
  }

  std::unique_ptr<Backend> backend_;
};

// Each test runs once per value. The value itself becomes the end of the test's name, so it may
// hold only characters that are valid there.
INSTANTIATE_TEST_SUITE_P(Both, FileSystemTest, testing::Values("posix", "memory"),
                         [](const testing::TestParamInfo<std::string>& info) {
                           return info.param;
                         });

struct SearchCase {
  const char* pattern;
  unsigned mask;
  const char* expected;
};

// The files a.txt and A.txt must exist side by side, so the posix run needs a temporary directory
// on a case-sensitive file system.
TEST_P(FileSystemTest, SearchOrdersAndFiltersEntries) {
  backend_->AddDir("d");
  for (const char* name : {"b.txt", "a.txt", "A.txt", "C", ".hidden", "x.y.z"}) {
    backend_->AddFile(std::string("d/") + name, "data");
  }
  backend_->AddFile("d/ro.kpr", "data", /*read_only=*/true);
  backend_->AddDir("d/Sub");
  backend_->AddFile("d/Sub/inner.kpr", "data");

  // The names sort without regard to case, and byte order settles the tie of A.txt and a.txt. "C"
  // shows that "*.*" also takes names without a dot. Mask 0 drops .hidden and the directories but
  // keeps ro.kpr, since the read-only bit does not filter. A file used as a folder, a folder that
  // does not exist and an empty last component each give an empty list.
  const SearchCase cases[] = {
      {"d/*.*", kAnyEntry, ". .. .hidden A.txt a.txt b.txt C ro.kpr Sub x.y.z"},
      {"d/*", kAnyEntry, ". .. .hidden A.txt a.txt b.txt C ro.kpr Sub x.y.z"},
      {"d/*.*", kAnyFile, ".hidden A.txt a.txt b.txt C ro.kpr x.y.z"},
      {"d/*.*", kVisibleEntry, ". .. A.txt a.txt b.txt C ro.kpr Sub x.y.z"},
      {"d/*.*", 0, "A.txt a.txt b.txt C ro.kpr x.y.z"},
      {"d/*.KPR", kAnyEntry, "ro.kpr"},
      {"d/?.TXT", kAnyEntry, "A.txt a.txt b.txt"},
      {"d/c", kAnyEntry, "C"},
      {"d/*.z", kAnyEntry, "x.y.z"},
      {"d/x*z", kAnyEntry, "x.y.z"},
      {"d/sub", kAnyFile, ""},
      {"d/sub", kDirectory, "Sub"},
      {"D/SUB/*.*", kAnyFile, "inner.kpr"},
      {"d/none*", kAnyEntry, ""},
      {"missing/*.*", kAnyEntry, ""},
      {"d/b.txt/*.*", kAnyEntry, ""},
      {"d/", kAnyEntry, ""},
  };
  for (const SearchCase& c : cases) {
    EXPECT_EQ(Listing(c.pattern, c.mask), c.expected) << c.pattern << " mask " << c.mask;
  }
}

// Writes each entry as name=bits, with an "L" behind the bits of a symbolic link, so that one
// string checks the whole listing.
TEST_P(FileSystemTest, SearchReportsAttributes) {
  backend_->AddDir("d");
  backend_->AddFile("d/.hidden", "");
  backend_->AddFile("d/ro", "", /*read_only=*/true);
  backend_->AddFile("d/plain", "");
  backend_->AddDir("d/sub");
  backend_->AddSymlink("d/link", "sub");

  std::vector<std::string> described;
  for (const DirEntry& entry : fs().Search(Path("d/*.*"), kAnyEntry)) {
    described.push_back(entry.name + "=" + std::to_string(entry.attributes) +
                        (entry.symlink ? "L" : ""));
  }
  // The bits are decimal: 16 is kDirectory, 2 kHidden and 1 kReadOnly. The link carries the
  // directory bit of its target "sub" beside its own mark.
  EXPECT_EQ(Join(described), ".=16 ..=16 .hidden=2 link=16L plain=0 ro=1 sub=16");
}

// All three spellings exist, so taking the first match that ignores case would give README for
// each of them. Reading "mixed" shows that opening a file follows the same rule as Resolve.
TEST_P(FileSystemTest, ResolveTriesTheExactSpellingFirst) {
  backend_->AddDir("d");
  backend_->AddFile("d/readme", "lower");
  backend_->AddFile("d/Readme", "mixed");
  backend_->AddFile("d/README", "upper");
  EXPECT_EQ(fs().Resolve(Path("d/readme")), Path("d/readme"));
  EXPECT_EQ(fs().Resolve(Path("d/Readme")), Path("d/Readme"));
  EXPECT_EQ(Read("d/Readme"), "mixed");
}

// "ReadMe" and "rEADME" match no stored name exactly. Capitals come before small letters in byte
// order, so README precedes Readme and readme and is taken, although it was added last.
TEST_P(FileSystemTest, ResolveTakesTheFirstCaseVariantInByteOrder) {
  backend_->AddDir("d");
  backend_->AddFile("d/readme", "lower");
  backend_->AddFile("d/Readme", "mixed");
  backend_->AddFile("d/README", "upper");
  EXPECT_EQ(fs().Resolve(Path("d/ReadMe")), Path("d/README"));
  EXPECT_EQ(Read("d/rEADME"), "upper");
}

// Components are corrected from the left for as long as they are found. In "dir/Missing/sub" the
// first becomes "Dir", and from "Missing" on the spelling stays, even though Dir holds a "Sub". A
// trailing "/" is kept.
TEST_P(FileSystemTest, ResolveKeepsTheSpellingOfMissingNames) {
  backend_->AddDir("Dir");
  backend_->AddDir("Dir/Sub");
  EXPECT_EQ(fs().Resolve(Path("DIR/SUB")), Path("Dir/Sub"));
  EXPECT_EQ(fs().Resolve(Path("dir/sub/NewFile.TXT")), Path("Dir/Sub/NewFile.TXT"));
  EXPECT_EQ(fs().Resolve(Path("dir/Missing/sub")), Path("Dir/Missing/sub"));
  EXPECT_EQ(fs().Resolve(Path("dir/sub/")), Path("Dir/Sub/"));
}

TEST_P(FileSystemTest, NamesAreFoundCaseBlindEverywhere) {
  backend_->AddDir("Dir");
  backend_->AddFile("Dir/File.Txt", "old");
  EXPECT_TRUE(fs().Exists(Path("DIR/FILE.TXT")));
  ASSERT_TRUE(fs().WriteFile(Path("dir/file.txt"), "new"));
  // Still one name: writing under another spelling must reuse the stored entry and not put a
  // second file beside it.
  EXPECT_EQ(backend_->Names("Dir"), std::vector<std::string>{"File.Txt"});
  EXPECT_EQ(Read("Dir/File.Txt"), "new");
  ASSERT_TRUE(fs().WriteFile(Path("dir/Other.Txt"), "made"));
  // With no entry to match, the new file gets the caller's spelling, inside the folder as it is
  // stored.
  EXPECT_EQ(backend_->Names("Dir"), (std::vector<std::string>{"File.Txt", "Other.Txt"}));
}

// In a folder it has looked in, what others make or remove there is seen at
// once, in any spelling: a new name is not taken as missing from what the
// file system knew before.
TEST_P(FileSystemTest, NamesMadeBehindItsBackInAFolderItKnowsAreSeenAtOnce) {
  backend_->AddDir("Dir");
  // This failed lookup matters: it lets the file system look into the folder before the name
  // appears there, so an outdated memory of "not there" would show in the next check.
  EXPECT_FALSE(fs().Exists(Path("Dir/new.txt")));
  backend_->AddFile("Dir/NEW.TXT", "made behind");
  EXPECT_TRUE(fs().Exists(Path("Dir/new.txt")));
  ASSERT_TRUE(fs().DeleteFile(Path("Dir/new.txt")));
  EXPECT_TRUE(backend_->Names("Dir").empty());
  backend_->AddFile("Dir/New.Txt", "again");
  backend_->AddFile("Dir/source", "copied");
  ASSERT_TRUE(fs().CopyFile(Path("Dir/source"), Path("Dir/new.txt")));
  // The copy went into New.Txt, the spelling made behind the file system's back; a stale view
  // would have added a separate "new.txt".
  EXPECT_EQ(backend_->Names("Dir"), (std::vector<std::string>{"New.Txt", "source"}));
  EXPECT_EQ(Read("Dir/New.Txt"), "copied");
}

TEST_P(FileSystemTest, ExistsAndStat) {
  backend_->AddFile(".hidden", "x", /*read_only=*/true);
  backend_->AddDir("sub");
  EXPECT_TRUE(fs().Exists(Path(".hidden")));
  EXPECT_TRUE(fs().Exists(Path("SUB")));
  EXPECT_FALSE(fs().Exists(Path("nothing")));
  DirEntry entry;
  ASSERT_TRUE(fs().Stat(Path(".HIDDEN"), &entry));
  // Stat reports the name as stored, not as it was asked for.
  EXPECT_EQ(entry.name, ".hidden");
  EXPECT_EQ(entry.attributes, unsigned{kHidden | kReadOnly});
  ASSERT_TRUE(fs().Stat(Path("sub"), &entry));
  EXPECT_TRUE(entry.is_directory());
  EXPECT_FALSE(fs().Stat(Path("nothing"), &entry));
}

// Seven kinds of call that would change, remove or replace the file must each fail. Asking to read
// it for writing fails as well, while a plain read succeeds.
TEST_P(FileSystemTest, ReadOnlyFilesAreRefused) {
  backend_->AddFile("ro", "original", /*read_only=*/true);
  backend_->AddFile("other", "other");
  std::string contents;
  EXPECT_FALSE(fs().WriteFile(Path("ro"), "x"));
  EXPECT_FALSE(fs().AppendFile(Path("ro"), "x"));
  EXPECT_FALSE(fs().ReplaceFile(Path("ro"), "x"));
  EXPECT_FALSE(fs().DeleteFile(Path("ro")));
  EXPECT_FALSE(fs().CopyFile(Path("other"), Path("ro")));
  EXPECT_FALSE(fs().Rename(Path("other"), Path("ro")));
  EXPECT_FALSE(fs().ReadFile(Path("ro"), /*for_writing=*/true, &contents));
  EXPECT_TRUE(fs().ReadFile(Path("ro"), /*for_writing=*/false, &contents));
  EXPECT_EQ(contents, "original");
  // The list and the contents of "other" also show that the refused copy left no temporary file
  // and that the refused rename did not move its source.
  EXPECT_EQ(backend_->Names(""), (std::vector<std::string>{"other", "ro"}));
  EXPECT_EQ(Read("other"), "other");
}

// A hidden file can be deleted like a plain one; a directory cannot, not even when it is named by
// way of its own "." entry.
TEST_P(FileSystemTest, DeleteFileDeletesPlainFilesOnly) {
  backend_->AddFile(".hidden", "x");
  backend_->AddDir("sub");
  EXPECT_TRUE(fs().DeleteFile(Path(".HIDDEN")));
  EXPECT_FALSE(fs().Exists(Path(".hidden")));
  EXPECT_FALSE(fs().DeleteFile(Path("sub")));
  EXPECT_FALSE(fs().DeleteFile(Path("sub/.")));
  EXPECT_FALSE(fs().DeleteFile(Path("nothing")));
  EXPECT_TRUE(fs().Exists(Path("sub")));
}

// Enough files for the deletes to be shared out, with some that are refused.
TEST_P(FileSystemTest, DeleteFilesInDeletesWhatDeleteFileWouldAndStopsWhenTold) {
  backend_->AddDir("out");
  for (int i = 0; i < 100; ++i) {
    // Every tenth file is read-only: f0, f10 and so on up to f90. These ten must survive, while
    // the other ninety and .hidden go.
    backend_->AddFile("out/f" + std::to_string(i), "x", /*read_only=*/i % 10 == 0);
  }
  backend_->AddFile("out/.hidden", "x");
  backend_->AddDir("out/sub");
  backend_->AddFile("out/sub/inside", "x");
  fs().DeleteFilesIn(Path("OUT"), [] { return false; });
  EXPECT_EQ(Join(backend_->Names("out")), "f0 f10 f20 f30 f40 f50 f60 f70 f80 f90 sub");
  // The delete covers one level only, so the file in the subdirectory stays.
  EXPECT_EQ(Join(backend_->Names("out/sub")), "inside");

  // `stop` already says true before the first file, so nothing may be deleted.
  fs().DeleteFilesIn(Path("out/sub"), [] { return true; });
  EXPECT_EQ(Join(backend_->Names("out/sub")), "inside");
}

TEST_P(FileSystemTest, MakeDirMakesOneLevel) {
  EXPECT_TRUE(fs().MakeDir(Path("new")));
  // "NEW" finds the existing "new" and is refused; a case-sensitive check would have made a second
  // directory.
  EXPECT_FALSE(fs().MakeDir(Path("NEW")));
  EXPECT_FALSE(fs().MakeDir(Path("a/b")));
  // The refused "a/b" must not leave its parent behind.
  EXPECT_FALSE(fs().Exists(Path("a")));
  EXPECT_TRUE(fs().MakeDir(Path("New/Inner")));
  EXPECT_EQ(backend_->Names("new"), std::vector<std::string>{"Inner"});
}

TEST_P(FileSystemTest, WriteAppendRead) {
  EXPECT_TRUE(fs().AppendFile(Path("log"), "one\r\n"));
  // The append finds "log" under another spelling, so both lines end up in one file.
  EXPECT_TRUE(fs().AppendFile(Path("LOG"), "two\r\n"));
  EXPECT_EQ(Read("log"), "one\r\ntwo\r\n");
  EXPECT_TRUE(fs().WriteFile(Path("log"), "new"));
  EXPECT_EQ(Read("log"), "new");
  std::string contents;
  EXPECT_TRUE(fs().ReadFile(Path("log"), /*for_writing=*/true, &contents));
  EXPECT_EQ(contents, "new");
  EXPECT_FALSE(fs().ReadFile(Path("nothing"), false, &contents));
  backend_->AddDir("sub");
  EXPECT_FALSE(fs().ReadFile(Path("sub"), false, &contents));
  EXPECT_FALSE(fs().WriteFile(Path("sub"), "x"));
  EXPECT_FALSE(fs().WriteFile(Path("missing/file"), "x"));
}

// A link to an existing file is followed, and the target changes. A link to nothing is refused for
// both kinds of write, although opening such a name with plain creation would make the target.
TEST_P(FileSystemTest, WritesGoThroughALinkToAFileButNotThroughADanglingOne) {
  backend_->AddFile("real.log", "old\r\n");
  backend_->AddSymlink("link.log", "real.log");
  backend_->AddSymlink("dangling.log", "nowhere.log");
  EXPECT_TRUE(fs().AppendFile(Path("link.log"), "new\r\n"));
  EXPECT_EQ(Read("real.log"), "old\r\nnew\r\n");
  EXPECT_TRUE(fs().WriteFile(Path("link.log"), "x"));
  EXPECT_EQ(Read("real.log"), "x");
  for (bool append : {false, true}) {
    EXPECT_FALSE(append ? fs().AppendFile(Path("dangling.log"), "x")
                        : fs().WriteFile(Path("dangling.log"), "x"));
    EXPECT_EQ(fs().LastError(), "No such file or directory") << append;
  }
  // No "nowhere.log" has been made, and both links are still there.
  EXPECT_EQ(backend_->Names(""),
            (std::vector<std::string>{"dangling.log", "link.log", "real.log"}));
}

TEST_P(FileSystemTest, CopyFileReplacesTheTarget) {
  backend_->AddFile("source", "new data");
  backend_->AddFile("Target", "old");
  EXPECT_TRUE(fs().CopyFile(Path("SOURCE"), Path("target")));
  EXPECT_EQ(Read("Target"), "new data");
  EXPECT_EQ(Read("source"), "new data");
  EXPECT_EQ(backend_->Names(""), (std::vector<std::string>{"Target", "source"}));
  EXPECT_TRUE(fs().CopyFile(Path("source"), Path("fresh")));
  EXPECT_EQ(Read("fresh"), "new data");
  // Copying a file onto itself must keep its data; truncating the target before reading would lose
  // it.
  EXPECT_TRUE(fs().CopyFile(Path("source"), Path("source")));
  EXPECT_EQ(Read("source"), "new data");
}

TEST_P(FileSystemTest, FailedCopyLeavesNoPartialTarget) {
  backend_->AddFile("Target", "old");
  backend_->AddDir("dir");
  EXPECT_FALSE(fs().CopyFile(Path("missing"), Path("Target")));
  EXPECT_EQ(Read("Target"), "old");
  EXPECT_FALSE(fs().CopyFile(Path("dir"), Path("new")));
  // An existing directory as the target is refused; the file is not put inside it, which the last
  // check of this test confirms.
  EXPECT_FALSE(fs().CopyFile(Path("Target"), Path("dir")));
  EXPECT_FALSE(fs().CopyFile(Path("Target"), Path("nodir/new")));
  // Neither "new" nor any temporary file is left after four failed copies.
  EXPECT_EQ(backend_->Names(""), (std::vector<std::string>{"Target", "dir"}));
  EXPECT_TRUE(backend_->Names("dir").empty());
}

TEST_P(FileSystemTest, Rename) {
  backend_->AddFile("a", "a data");
  backend_->AddFile("b", "b data");
  backend_->AddDir("dir");
  EXPECT_TRUE(fs().Rename(Path("A"), Path("c")));
  EXPECT_EQ(Read("c"), "a data");
  EXPECT_TRUE(fs().Rename(Path("c"), Path("B")));
  // The target "B" matched the stored "b", so the file took over that entry and its spelling: "b"
  // now holds the data of "a".
  EXPECT_EQ(backend_->Names(""), (std::vector<std::string>{"b", "dir"}));
  EXPECT_EQ(Read("b"), "a data");
  EXPECT_FALSE(fs().Rename(Path("b"), Path("DIR")));
  EXPECT_FALSE(fs().Rename(Path("missing"), Path("x")));
  // A directory cannot be moved into itself.
  EXPECT_FALSE(fs().Rename(Path("dir"), Path("dir/inner")));
  EXPECT_TRUE(fs().Rename(Path("dir"), Path("Folder")));
  EXPECT_EQ(backend_->Names(""), (std::vector<std::string>{"Folder", "b"}));
}

// Here the target finds the source's own entry. Keeping the stored spelling, as a rename onto
// another file does, would turn this call into nothing, so the new spelling has to win.
TEST_P(FileSystemTest, RenameCanChangeTheSpellingOnly) {
  backend_->AddFile("name.txt", "data");
  EXPECT_TRUE(fs().Rename(Path("name.txt"), Path("NAME.TXT")));
  EXPECT_EQ(backend_->Names(""), std::vector<std::string>{"NAME.TXT"});
  EXPECT_EQ(Read("NAME.TXT"), "data");
}

TEST_P(FileSystemTest, ReplaceFileReplacesTheWhole) {
  // The old contents are longer than the new, so a write without truncation would leave a tail
  // behind.
  backend_->AddFile("Project.kpr", "[old]\r\nlonger contents\r\n");
  EXPECT_TRUE(fs().ReplaceFile(Path("project.KPR"), "[new]\r\n"));
  EXPECT_EQ(Read("Project.kpr"), "[new]\r\n");
  // The stored spelling survives the replacement, and no temporary file remains.
  EXPECT_EQ(backend_->Names(""), std::vector<std::string>{"Project.kpr"});
}

// Renaming the new file over the link itself would leave the target at "old" and turn the link
// into a plain file. The checks cover both: the target's contents and the link's mark.
TEST_P(FileSystemTest, ReplaceFileThroughALinkReplacesItsTarget) {
  backend_->AddDir("real");
  backend_->AddFile("real/orvel.ini", "old");
  backend_->AddSymlink("link.ini", "real/orvel.ini");
  EXPECT_TRUE(fs().ReplaceFile(Path("LINK.INI"), "new"));
  EXPECT_EQ(Read("real/orvel.ini"), "new");
  DirEntry entry;
  ASSERT_TRUE(fs().Stat(Path("link.ini"), &entry));
  EXPECT_TRUE(entry.symlink);
  EXPECT_EQ(backend_->Names(""), (std::vector<std::string>{"link.ini", "real"}));
  // A temporary file left in the target's folder would show up here.
  EXPECT_EQ(backend_->Names("real"), std::vector<std::string>{"orvel.ini"});
}

TEST_P(FileSystemTest, ReplaceFileRefusesADirectory) {
  backend_->AddDir("dir");
  EXPECT_FALSE(fs().ReplaceFile(Path("dir"), "x"));
  EXPECT_TRUE(backend_->Names("dir").empty());
  EXPECT_EQ(backend_->Names(""), std::vector<std::string>{"dir"});
}

// Both file systems must give the same words, those of the system's errno texts, since callers
// show them to the user. The reason is read directly after each call, before another failure can
// replace it.
TEST_P(FileSystemTest, AFailedCallTellsTheSystemsReason) {
  backend_->AddFile("ro", "x", /*read_only=*/true);
  backend_->AddFile("file", "x");
  backend_->AddDir("dir");
  std::string contents;
  const struct {
    const char* call;
    std::function<bool()> run;
    const char* reason;
  } cases[] = {
      {"read missing", [&] { return fs().ReadFile(Path("nothing"), false, &contents); },
       "No such file or directory"},
      {"read directory", [&] { return fs().ReadFile(Path("dir"), false, &contents); },
       "Is a directory"},
      {"write read-only", [&] { return fs().WriteFile(Path("ro"), "y"); }, "Permission denied"},
      {"delete read-only", [&] { return fs().DeleteFile(Path("ro")); }, "Permission denied"},
      {"delete directory", [&] { return fs().DeleteFile(Path("dir")); }, "Is a directory"},
      {"make existing", [&] { return fs().MakeDir(Path("dir")); }, "File exists"},
      {"make below missing", [&] { return fs().MakeDir(Path("a/b")); },
       "No such file or directory"},
      {"copy missing", [&] { return fs().CopyFile(Path("nothing"), Path("copy")); },
       "No such file or directory"},
      {"copy onto read-only", [&] { return fs().CopyFile(Path("file"), Path("ro")); },
       "Permission denied"},
      {"rename missing", [&] { return fs().Rename(Path("nothing"), Path("x")); },
       "No such file or directory"},
      {"replace directory", [&] { return fs().ReplaceFile(Path("dir"), "x"); }, "Is a directory"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(c.run()) << c.call;
    EXPECT_EQ(fs().LastError(), c.reason) << c.call;
  }
  // The last case of the table failed with "Is a directory", which the check after this write
  // relies on; a new case at the end would change the expected text.
  EXPECT_TRUE(fs().WriteFile(Path("file"), "y"));
  EXPECT_EQ(fs().LastError(), "Is a directory");  // a success leaves the last reason
}

// Neither "a" nor "b" exists, so the folding must work on the text alone, without a look at the
// disk.
TEST_P(FileSystemTest, FullPathIsLexical) {
  backend_->AddDir("real");
  backend_->AddSymlink("link", "real");
  EXPECT_EQ(fs().FullPath(Path("a/./b/../c")), Path("a/c"));
  EXPECT_EQ(fs().FullPath(Path("link/..")), backend_->root());
  // A ".." at the root is dropped, the double "/" becomes one and the trailing "/" stays.
  EXPECT_EQ(fs().FullPath("/../x//y/"), "/x/y/");
  EXPECT_EQ(fs().FullPath(""), "");
}

}  // namespace
}  // namespace platform
