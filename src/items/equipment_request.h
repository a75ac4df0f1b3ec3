// An equipment-script request as the web edition's equipment page sends it:
// {"kind": "recycle" | "auto" | "compose", "npc": …, "items": [[…], …], and
// for "auto" also "quality", "reward", "enabled"}. The command line reads the
// same shape from a file.
#pragma once

#include <string>
#include <vector>

#include "base/json_fwd.h"
#include "items/equipment_records.h"

namespace lzk {

struct EquipmentScript {
  bool ok = false;
  std::string msg;     // Chinese reason when !ok
  std::string script;  // LF line ends, no final LF
};

// Rows hold texts or numbers (a number is taken as written):
//   recycle  item, 金币, 元宝, 金刚石, 声望, 经验, extra item, extra count
//   auto     item, 金币, 元宝, 金刚石, 声望, 经验 [, extra item, extra count, auto flag "1"/"0"]
//   compose  target, materials "名x数,名x数", 金币, 元宝, 金刚石, rate, level, job [, extras "名x数,…"]
// Defaults: npc "NPC", quality "稀有", reward "GOLD", enabled true.
EquipmentScript generate_equipment_request(const Json& request);

// The same rules for what the equipment window's lists hold: "" when the
// records can go into a script, otherwise the Chinese reason naming the row
// (names as one word without white space or control characters, amounts
// whole numbers from 0 to 2147483647, a rate of at most 100).
std::string recycle_records_problem(const std::string& npc, const std::vector<RecycleRecord>& records);
std::string compose_recipes_problem(const std::string& npc, const std::vector<ComposeRecipe>& recipes);

}  // namespace lzk
