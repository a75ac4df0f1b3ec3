// The NPC scripts of the equipment system: recycling, auto-recycling and
// composing. Lines are joined by LF with no final LF; values are written as
// they were typed.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "items/equipment_records.h"

namespace lzk {

// Item qualities, lowest first.
extern const std::array<std::string_view, 7> QUALITY_NAMES;

// 金币 for GOLD, 元宝 for CREDITPOINT, 金刚石 for DIAMOND; 金币 for anything else.
std::string_view reward_type_name(std::string_view code);

std::string _gen_recycle_script(std::string_view npc_name, const std::vector<RecycleRecord>& records);

std::string _gen_auto_script(std::string_view npc_name, std::string_view min_quality,
                             std::string_view reward_type, bool enabled,
                             const std::vector<AutoRecycleRecord>& records);

std::string _gen_compose_script(std::string_view npc_name, const std::vector<ComposeRecipe>& recipes);

// The short auto-recycle script of the web equipment page. Rows: item, gold,
// 元宝, 金刚石, fame, experience (texts; a row's rewards stop at the first
// value that is not a whole number).
std::string gen_auto_recycle_brief(const std::string& npc, const std::string& quality, const std::string& reward,
                                   bool enabled, const std::vector<std::vector<std::string>>& rows);

}  // namespace lzk
