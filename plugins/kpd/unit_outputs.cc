/*
 * Finds the compiled units that changed between two listings of a directory. Both listing
 * functions pick names by extension and share one helper that adds the versions; the comparison
 * then works on the two maps alone. Each resulting name can be passed on to get the spelling for
 * its copy.
 */
#include "kpd/unit_outputs.h"

#include "common/text_util.h"

namespace qxkpd {

namespace {

UnitFiles VersionsOf(const std::string& dir, const std::vector<std::string>& ppus) {
  UnitFiles units;
  for (auto& [name, version] : kpplugin::RegularFileVersionsIn(dir, ppus)) units[name] = version;
  return units;
}

}  // namespace

UnitFiles ListUnitFiles(const std::string& dir) {
  std::vector<std::string> ppus;
  for (const std::string& name : kpplugin::ListDirectory(dir)) {
    if (kpplugin::EndsWithIgnoreCase(name, ".ppu")) ppus.push_back(name);
  }
  return VersionsOf(dir, ppus);
}

UnitFiles ListUnitFiles(const kpplugin::FolderNames& folder) {
  std::vector<std::string> ppus;
  folder.ForEachName([&ppus](const std::string& name) {
    if (kpplugin::EndsWithIgnoreCase(name, ".ppu")) ppus.push_back(name);
  });
  return VersionsOf(folder.dir(), ppus);
}

std::vector<std::string> WrittenUnitFiles(const UnitFiles& before, const UnitFiles& after) {
  std::vector<std::string> written;
  // The sorted map gives the result its order. A name found just in `before` is never looked at,
  // so a deleted unit goes unreported.
  for (const auto& [name, version] : after) {
    auto old = before.find(name);
    if (old == before.end() || !(old->second == version)) written.push_back(name);
  }
  return written;
}

std::string UnitOutputName(const std::string& ppu_name,
                           const std::optional<PascalHeader>& heading) {
  std::string stem = kpplugin::Stem(ppu_name);
  // A program heading never supplies the spelling, even when its name matches.
  if (heading && heading->kind == ModuleKind::kUnit &&
      kpplugin::EqualsIgnoreCase(heading->name, stem)) {
    return heading->name;
  }
  return stem;
}

}  // namespace qxkpd
