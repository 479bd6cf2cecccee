// kprinstaller killed for real (SIGKILL) while it rewrites project files
// leaves the temporary files of the rewrite behind; the next run removes
// them, and a dry run names them first. Temporary files of a process still
// running and files of another naming stay.
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "installer_run.h"
#include "support/files.h"
#include "support/processes.h"
#include "support/pty_run.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"

namespace installer_test {
namespace {

constexpr int kProjects = 600;

std::string ProjectName(int number) { return "p" + std::to_string(1000 + number) + ".kpr"; }

bool IsTemporary(const std::string& name) {
  return name.front() == '.' && name.size() > 4 && name.substr(name.size() - 4) == ".tmp";
}

std::vector<std::string> TemporaryFiles(const std::string& dir) {
  std::vector<std::string> found;
  for (const std::string& name : Names(dir)) {
    if (IsTemporary(name)) found.push_back(name);
  }
  return found;
}

class LeftoverTest : public testing::Test {
 protected:
  std::string Inst() const { return tmp_.Sub("inst"); }
  std::string Samples() const { return tmp_.Sub("samples"); }

  // Runs the dialogue and kills the program once temporary files of the
  // rewrite are there; true when some were left.
  bool KillWhileRewriting() {
    for (int i = 0; i < kProjects; ++i) {
      test_support::WriteFile(Samples() + "/" + ProjectName(i), kProject);
    }
    test_support::PipedProgram program({test_support::kKprinstallerPath}, {}, "");
    program.Write(Inst() + "\n" + Samples() + "\n");
    const bool reached = program.WaitUntil([&] { return !TemporaryFiles(Samples()).empty(); });
    program.Signal(SIGKILL);
    program.WaitUntil([&] { return program.Ended(); });
    const test_support::PipedResult result = program.Finish();
    EXPECT_EQ(result.signal, SIGKILL);
    return reached && !TemporaryFiles(Samples()).empty();
  }

  test_support::TempDir tmp_;
};

// The line each run shows for a file it removes (a dry run: would remove).
std::string RemovingLine(const std::string& path) {
  return "removing " + path + " (left by a run that ended)\n";
}

TEST_F(LeftoverTest, TheNextRunRemovesWhatAKilledRunLeftAndADryRunNamesItFirst) {
  test_support::WriteFile(Inst() + "/Orvel.ini", kSettings);
  // The kill may come after the batch in hand was committed: try again.
  bool left = false;
  for (int attempt = 0; attempt < 5 && !left; ++attempt) left = KillWhileRewriting();
  ASSERT_TRUE(left) << "no run was killed while it had temporary files";
  const std::vector<std::string> leftovers = TemporaryFiles(Samples());
  for (const std::string& name : leftovers) {
    // Each holds a new text, whole or as far as it was written; the project
    // files are old or new as a whole.
    const std::string staged = test_support::ReadFile(Samples() + "/" + name);
    EXPECT_EQ(std::string(kUpdatedProject).substr(0, staged.size()), staged) << name;
  }
  for (int i = 0; i < kProjects; ++i) {
    const std::string content = test_support::ReadFile(Samples() + "/" + ProjectName(i));
    EXPECT_TRUE(content == kProject || content == kUpdatedProject) << ProjectName(i);
  }

  // What is not a leftover of an ended run: a temporary file of a process
  // that runs (this test), one beside no project file, one of another
  // naming, and one below a folder, which is walked too, that is.
  const std::string running = "." + ProjectName(0) + "." + std::to_string(getpid()) + ".1.tmp";
  const std::string foreign = ".notes.txt.999999999.1.tmp";
  const std::string other = ".p1000.kpr.tmp";
  for (const std::string& name : {running, foreign, other}) {
    test_support::WriteFile(Samples() + "/" + name, "not ours\n");
  }
  const pid_t ended = test_support::EndedProcessId();
  const std::string deep_leftover = ".Deep.KPR." + std::to_string(ended) + ".0.tmp";
  test_support::WriteFile(Samples() + "/sub/Deep.KPR", kProject);
  test_support::WriteFile(Samples() + "/sub/" + deep_leftover, kUpdatedProject);

  std::vector<std::string> removing;
  for (const std::string& name : leftovers)
    removing.push_back(RemovingLine(Samples() + "/" + name));
  removing.push_back(RemovingLine(Samples() + "/sub/" + deep_leftover));
  const auto lines_removing = [](const std::string& out) {
    std::vector<std::string> lines;
    for (size_t start = 0; start < out.size();) {
      const size_t end = std::min(out.find('\n', start), out.size() - 1) + 1;
      const std::string line = out.substr(start, end - start);
      if (line.rfind("removing ", 0) == 0) lines.push_back(line);
      start = end;
    }
    return lines;
  };

  const test_support::PipedResult dry = RunPiped("", {}, {"--dry-run", Inst(), Samples()});
  EXPECT_EQ(dry.exit_code, 0) << dry.err;
  EXPECT_EQ(dry.err, "");
  std::vector<std::string> shown = lines_removing(dry.out);
  std::vector<std::string> expected = removing;
  std::sort(shown.begin(), shown.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(shown, expected) << dry.out;
  // Before the project files of its folder.
  EXPECT_LT(dry.out.find(RemovingLine(Samples() + "/sub/" + deep_leftover)),
            dry.out.find("proceeding " + Samples() + "/sub/Deep.KPR"));
  for (const std::string& name : leftovers) {
    EXPECT_TRUE(test_support::FileExists(Samples() + "/" + name)) << name;
  }
  EXPECT_TRUE(test_support::FileExists(Samples() + "/sub/" + deep_leftover));

  const test_support::PipedResult real = RunPiped("", {}, {Inst(), Samples()});
  EXPECT_EQ(real.exit_code, 0) << real.err;
  EXPECT_EQ(real.err, "");
  shown = lines_removing(real.out);
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(shown, expected) << real.out;
  std::vector<std::string> kept = TemporaryFiles(Samples());
  std::sort(kept.begin(), kept.end());
  std::vector<std::string> not_leftovers = {running, foreign, other};
  std::sort(not_leftovers.begin(), not_leftovers.end());
  EXPECT_EQ(kept, not_leftovers);
  EXPECT_TRUE(TemporaryFiles(Samples() + "/sub").empty());
  for (const std::string& name : {running, foreign, other}) {
    EXPECT_EQ(test_support::ReadFile(Samples() + "/" + name), "not ours\n") << name;
  }
  for (int i = 0; i < kProjects; ++i) {
    EXPECT_EQ(test_support::ReadFile(Samples() + "/" + ProjectName(i)), kUpdatedProject)
        << ProjectName(i);
  }
  EXPECT_EQ(test_support::ReadFile(Samples() + "/sub/Deep.KPR"), kUpdatedProject);

  const test_support::PipedResult again = RunPiped("", {}, {Inst(), Samples()});
  EXPECT_EQ(again.exit_code, 0) << again.err;
  EXPECT_TRUE(lines_removing(again.out).empty()) << again.out;
}

// Sets or clears the immutable flag of `path`, which not even root may
// remove then; false where the file system or the user cannot.
bool SetImmutable(const std::string& path, bool on) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
  ok = ok && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  close(fd);
  return ok;
}

TEST_F(LeftoverTest, ALeftoverThatCannotBeRemovedIsToldAndTheRestGoesOn) {
  test_support::WriteFile(Inst() + "/Orvel.ini", kSettings);
  test_support::WriteFile(Samples() + "/Demo.KPR", kProject);
  const pid_t ended = test_support::EndedProcessId();
  const std::string stuck = ".Demo.KPR." + std::to_string(ended) + ".0.tmp";
  const std::string gone = ".Demo.KPR." + std::to_string(ended) + ".1.tmp";
  test_support::WriteFile(Samples() + "/" + stuck, kUpdatedProject);
  test_support::WriteFile(Samples() + "/" + gone, kUpdatedProject);
  if (!SetImmutable(Samples() + "/" + stuck, true)) {
    GTEST_SKIP() << "no immutable files here (root on a file system that keeps the flag)";
  }
  const test_support::PipedResult run = RunPiped("", {}, {Inst(), Samples()});
  SetImmutable(Samples() + "/" + stuck, false);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "kprinstaller: " + Samples() + "/" + stuck +
                         ": not removed: Operation not permitted\n");
  EXPECT_NE(run.out.find(RemovingLine(Samples() + "/" + gone)), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find(RemovingLine(Samples() + "/" + stuck)), std::string::npos) << run.out;
  EXPECT_EQ(TemporaryFiles(Samples()), std::vector<std::string>{stuck});
  EXPECT_EQ(test_support::ReadFile(Samples() + "/Demo.KPR"), kUpdatedProject);
}

}  // namespace
}  // namespace installer_test
