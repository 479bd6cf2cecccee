#include "kpd/unit_outputs.h"

#include "common/text_util.h"

namespace qxkpd {

UnitFiles ListUnitFiles(const std::string& dir) {
  UnitFiles units;
  for (const std::string& name : kpplugin::ListDirectory(dir)) {
    if (!kpplugin::EndsWithIgnoreCase(name, ".ppu")) continue;
    std::string path = kpplugin::JoinPath(dir, name);
    if (!kpplugin::IsRegularFile(path)) continue;
    if (std::optional<kpplugin::FileVersion> version = kpplugin::VersionOf(path)) {
      units[name] = *version;
    }
  }
  return units;
}

std::vector<std::string> WrittenUnitFiles(const UnitFiles& before, const UnitFiles& after) {
  std::vector<std::string> written;
  for (const auto& [name, version] : after) {
    auto old = before.find(name);
    if (old == before.end() || !(old->second == version)) written.push_back(name);
  }
  return written;
}

std::string UnitOutputName(const std::string& ppu_name,
                           const std::optional<PascalHeader>& heading) {
  std::string stem = kpplugin::Stem(ppu_name);
  if (heading && heading->kind == ModuleKind::kUnit &&
      kpplugin::EqualsIgnoreCase(heading->name, stem)) {
    return heading->name;
  }
  return stem;
}

}  // namespace qxkpd
