// What the equipment window's forms mean: the values an empty field stands
// for, the extra-reward and material texts, and the records the batch pickers
// and the add buttons make.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "items/equipment_records.h"

namespace lzk {

// The recycle form as typed: item, 金币, 元宝, 金刚石, 声望, 经验, extra item, count.
struct RecycleFormText {
  std::string item, gold, credit, diamond, fame, exp, extra_item, extra_count;
};
// Trimmed; an empty item is "新装备", empty amounts and count "0", the extra item may stay empty.
RecycleRecord read_recycle_form(const RecycleFormText& form);
RecycleFormText recycle_form_of(const RecycleRecord& r);

struct ComposeFormText {
  std::string target;
  std::vector<ItemCount> materials;  // the material rows as typed
  std::string gold, credit, diamond, rate, level, job, extras;
};
// Trimmed; target "新装备", amounts "0", rate "80", level "0", job "无" when
// empty; material rows without a name are left out, a missing count is "1".
ComposeRecipe read_compose_form(const ComposeFormText& form);

// "声望令x10,金刚石×2,祝福油" → (声望令, 10), (金刚石, 2), (祝福油, 1): parts
// split at ",", a part at its last "x", else at its last "×"; empty parts go.
std::vector<ItemCount> parse_extra_rewards(std::string_view text);
// The reverse, "%sx%s" joined by ",".
std::string extras_text(const std::vector<ItemCount>& extras);
// "%sx%s" per material joined by "+" (the table's materials column).
std::string materials_text(const std::vector<ItemCount>& materials);

// What the batch pickers and "添加装备" append for a chosen name.
RecycleRecord batch_recycle_record(const std::string& item);
AutoRecycleRecord new_auto_record(const std::string& item);
ComposeRecipe batch_compose_recipe(const std::string& target);
// The auto-recycle list a new window starts with: the first four recycle
// defaults, each recycled automatically.
std::vector<AutoRecycleRecord> default_auto_records();

inline constexpr std::string_view COMPOSE_JOBS[] = {"无", "战士", "法师", "道士"};

}  // namespace lzk
