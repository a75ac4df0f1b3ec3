// The script editor's map and NPC dialogs writing into the current version
// of the version registry (versions.json, read afresh for every call).
#pragma once

#include "scripts/config_blocks.h"

namespace lzk {

class RegistryVersionWriter : public VersionWriter {
 public:
  std::optional<VersionTarget> current() override;
  Result add_map(const VersionTarget& version, const std::string& map_id, const std::string& name,
                 const std::string& params) override;
  Result add_npc(const VersionTarget& version, const NpcEntry& npc) override;
};

}  // namespace lzk
