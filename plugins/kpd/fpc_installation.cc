/*
 * Runs fpc twice to learn where its base runtime units lie: the first run gives version, cpu and
 * os, the second the path of the compiler binary. Those answers make a short list of candidate
 * folders, and the first that holds system.ppu wins. A process-wide map under one mutex keeps
 * found results, so a later call for the same file and time starts no child. A failed run and a
 * search that finds nothing come back through different fields and are not kept, so the next call
 * asks again.
 */
#include "kpd/fpc_installation.h"

#include <map>
#include <mutex>

#include "common/files.h"
#include "common/text_util.h"
#include "kpd/fpc_environment.h"

namespace qxkpd {
namespace {

std::mutex cache_mutex;
// fpc file and time -> what was found.
std::map<std::string, BaseUnits> cached;

bool Succeeded(const ChildOutcome& outcome) {
  return outcome.started && !outcome.broken && outcome.wait_error.empty() && outcome.exited &&
         outcome.exit_status == 0;
}

std::vector<std::string> Words(std::string_view line) {
  std::vector<std::string> words;
  for (std::string& word : kpplugin::SplitList(line, ' ')) {
    while (!word.empty() && (word.back() == '\r' || word.back() == '\t')) word.pop_back();
    // Empty words are dropped, which is what lets the callers take front() of a word unchecked.
    if (!word.empty()) words.push_back(std::move(word));
  }
  return words;
}

std::string CacheKey(const std::string& fpc) {
  return fpc + '\n' + std::to_string(kpplugin::ModificationTime(fpc));
}

}  // namespace

std::optional<FpcTarget> ParseFpcTarget(std::string_view line) {
  std::vector<std::string> words = Words(line);
  if (words.size() != 3 || words[0].front() < '0' || words[0].front() > '9') return std::nullopt;
  return FpcTarget{words[0], words[1], words[2]};
}

std::vector<std::string> BaseUnitDirCandidates(const std::string& compiler,
                                               const FpcTarget& target) {
  const std::string dir = kpplugin::DirName(compiler);
  const std::string rtl = "units/" + target.cpu + "-" + target.os + "/rtl";
  return {
      kpplugin::AbsolutePath(kpplugin::JoinPath(dir, rtl)),
      kpplugin::AbsolutePath(kpplugin::JoinPath(dir, "../../" + rtl)),
      kpplugin::AbsolutePath(kpplugin::JoinPath(dir, "../lib/fpc/" + target.version + "/" + rtl)),
  };
}

BaseUnits FindBaseUnits(const std::string& fpc, const std::string& run_dir,
                        const std::function<void(std::string_view)>& other_line) {
  BaseUnits found;
  const std::string key = CacheKey(fpc);
  {
    // The lock covers the lookup alone, not the child runs, so two threads can both ask fpc about
    // one file; each then stores its result under its key.
    std::lock_guard<std::mutex> lock(cache_mutex);
    auto known = cached.find(key);
    if (known != cached.end()) return known->second;
  }

  std::optional<FpcTarget> target;
  ChildOutcome outcome =
      RunChild({fpc, "-iVTPTO"}, run_dir, FpcEnvironment(fpc), [&](std::string_view line) {
        std::optional<FpcTarget> answer = ParseFpcTarget(line);
        // The first line that parses is the answer; a second such line goes to other_line like the
        // rest.
        if (answer && !target) {
          target = answer;
        } else {
          other_line(line);
        }
      });
  if (!Succeeded(outcome)) {
    found.failed_run = outcome;
    found.query_failed = true;
    return found;
  }
  if (!target) {
    found.problem = fpc + " -iVTPTO did not name its version and target";
    return found;
  }

  // The driver names the compiler binary it runs; a compiler binary run
  // directly does not know -PB and is its own.
  std::string compiler = fpc;
  outcome = RunChild({fpc, "-PB"}, run_dir, FpcEnvironment(fpc), [&](std::string_view line) {
    std::vector<std::string> words = Words(line);
    if (words.size() == 1 && words[0].front() == '/' && kpplugin::IsRegularFile(words[0])) {
      compiler = words[0];
    }
  });
  if (outcome.broken) {
    found.failed_run = outcome;
    found.query_failed = true;
    return found;
  }
  // A path printed by a run that then failed is not used.
  if (!Succeeded(outcome)) compiler = fpc;
  // The candidates are relative to the binary's folder, so links are resolved first: a link in
  // /usr/bin would otherwise have them looked for around /usr/bin.
  compiler = kpplugin::RealPath(compiler).value_or(compiler);

  for (const std::string& dir : BaseUnitDirCandidates(compiler, *target)) {
    if (kpplugin::IsRegularFile(kpplugin::JoinPath(dir, "system.ppu"))) {
      found.dir = dir;
      found.compiler = compiler;
      found.version = target->version;
      std::lock_guard<std::mutex> lock(cache_mutex);
      cached[key] = found;
      return found;
    }
  }
  found.problem = "the base runtime units of Free Pascal (system.ppu for " + target->cpu + "-" +
                  target->os + ") are not beside " + compiler;
  return found;
}

}  // namespace qxkpd
