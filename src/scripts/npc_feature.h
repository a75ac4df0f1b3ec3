// Shared by the files that hold the NPC feature tables.
#pragma once

#include <string>
#include <string_view>

#include "scripts/script_builder.h"

namespace lzk {

// A feature script for the given NPC name, the only value most features read.
inline std::string npc_script(const FeatureTpl& tpl, std::string_view npc_name) {
  return build_script(tpl, ScriptParams{{"npc_name", std::string(npc_name)}});
}

}  // namespace lzk
