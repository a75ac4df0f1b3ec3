/*
 * Adds maps and NPCs to a registered version, which it finds by name in a registry reloaded for
 * the call; when the name is gone it returns an error and writes nothing.
 */
#include "app/registry_writer.h"

#include "versions/version_manager.h"

namespace lzk {

namespace {
// The registry as it is on disk now: another window may have switched versions.
const VersionRecord* record_of(VersionManager& m, const std::string& name) {
  m.load();
  // The manager belongs to the caller, which keeps it alive while using the record; null means the
  // name is not listed.
  return m.find(name);
}
}  // namespace

std::optional<VersionTarget> RegistryVersionWriter::current() {
  VersionManager m;
  m.load();
  const VersionRecord* r = m.get_current();
  if (!r) return std::nullopt;
  // Fields the record lacks become empty strings.
  return VersionTarget{r->name, r->mapinfo.value_or(""), r->npcs.value_or(""), r->merchant.value_or("")};
}

Result RegistryVersionWriter::add_map(const VersionTarget& version, const std::string& map_id, const std::string& name,
                                      const std::string& params) {
  VersionManager m;
  const VersionRecord* r = record_of(m, version.name);
  if (!r) return Result::error("版本「" + version.name + "」已不在版本列表中");
  return VersionManager::add_map(*r, map_id, name, params);
}

Result RegistryVersionWriter::add_npc(const VersionTarget& version, const NpcEntry& npc) {
  VersionManager m;
  const VersionRecord* r = record_of(m, version.name);
  if (!r) return Result::error("版本「" + version.name + "」已不在版本列表中");
  return VersionManager::add_npc(*r, npc);
}

}  // namespace lzk
