#include "items/equipment_request.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "base/unicode_text.h"
#include "items/equipment_scripts.h"

namespace lzk {

namespace {

struct Failure {
  std::string msg;
};

std::optional<std::string> as_text(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number()) return v.dump();
  return std::nullopt;
}

std::string text_field(const Json& req, const char* key, const char* def) {
  auto it = req.find(key);
  if (it == req.end() || it->is_null()) return def;
  if (auto t = as_text(*it)) return *t;
  throw Failure{std::string(key) + " 应为文本"};
}

// The row's values as texts; at least `need` of them.
std::vector<std::string> row_texts(const Json& row, size_t index, size_t need, const char* what) {
  const std::string where = "items 第 " + std::to_string(index + 1) + " 行";
  if (!row.is_array()) throw Failure{where + "应为数组"};
  if (row.size() < need) {
    throw Failure{where + "只有 " + std::to_string(row.size()) + " 个值，" + what};
  }
  std::vector<std::string> out;
  for (size_t i = 0; i < row.size(); ++i) {
    auto t = as_text(row[i]);
    if (!t) throw Failure{where + "第 " + std::to_string(i + 1) + " 个值应为文本或数字"};
    out.push_back(*t);
  }
  return out;
}

// "黑铁矿x5,金刚石X2,魔杖" → pairs; empty parts are dropped.
std::vector<ItemCount> pairs_of(std::string_view text, bool upper_x) {
  std::vector<ItemCount> out;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t comma = text.find(',', pos);
    std::string_view part = trim(text.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos));
    pos = comma == std::string_view::npos ? text.size() + 1 : comma + 1;
    if (part.empty()) continue;
    size_t at = part.rfind('x');
    if (at == std::string_view::npos && upper_x) at = part.rfind('X');
    if (at == std::string_view::npos) {
      out.push_back({std::string(part), "1"});
    } else {
      out.push_back({std::string(trim(part.substr(0, at))), std::string(trim(part.substr(at + 1)))});
    }
  }
  return out;
}

const Json& rows_of(const Json& req) {
  static const Json empty = Json::array();
  auto it = req.find("items");
  if (it == req.end() || it->is_null()) return empty;
  if (!it->is_array()) throw Failure{"items 应为数组"};
  return *it;
}

std::string recycle(const Json& req) {
  std::vector<RecycleRecord> records;
  const Json& rows = rows_of(req);
  for (size_t i = 0; i < rows.size(); ++i) {
    auto v = row_texts(rows[i], i, 8, "装备回收每行需要 8 个值（装备名、金币、元宝、金刚石、声望、经验、额外物品、数量）");
    records.push_back({v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]});
  }
  return _gen_recycle_script(text_field(req, "npc", "NPC"), records);
}

std::string auto_recycle(const Json& req) {
  std::vector<AutoRecycleRecord> records;
  const Json& rows = rows_of(req);
  for (size_t i = 0; i < rows.size(); ++i) {
    auto v = row_texts(rows[i], i, 6, "自动回收每行至少需要 6 个值（装备名、金币、元宝、金刚石、声望、经验）");
    v.resize(std::max<size_t>(v.size(), 9));
    if (v[7].empty()) v[7] = "0";
    if (v[8].empty()) v[8] = "1";
    if (v[8] != "1" && v[8] != "0") {
      throw Failure{"items 第 " + std::to_string(i + 1) + " 行的自动回收标记应为 \"1\" 或 \"0\""};
    }
    AutoRecycleRecord r;
    static_cast<RecycleRecord&>(r) = RecycleRecord{v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]};
    r.auto_flag = v[8];
    records.push_back(std::move(r));
  }
  bool enabled = true;
  if (auto it = req.find("enabled"); it != req.end() && !it->is_null()) {
    if (!it->is_boolean()) throw Failure{"enabled 应为 true 或 false"};
    enabled = it->get<bool>();
  }
  return _gen_auto_script(text_field(req, "npc", "NPC"), text_field(req, "quality", "稀有"),
                          text_field(req, "reward", "GOLD"), enabled, records);
}

std::string compose(const Json& req) {
  std::vector<ComposeRecipe> recipes;
  const Json& rows = rows_of(req);
  for (size_t i = 0; i < rows.size(); ++i) {
    auto v = row_texts(rows[i], i, 8,
                       "装备合成每行需要 8 个值（目标装备、材料、金币、元宝、金刚石、成功率、等级、职业），可再加额外奖励");
    ComposeRecipe r{v[0], pairs_of(v[1], true), v[2], v[3], v[4], v[5], v[6], v[7], {}};
    if (v.size() > 8 && !trim(v[8]).empty()) r.extras = pairs_of(v[8], false);
    recipes.push_back(std::move(r));
  }
  return _gen_compose_script(text_field(req, "npc", "NPC"), recipes);
}

}  // namespace

EquipmentScript generate_equipment_request(const Json& req) {
  EquipmentScript out;
  if (!req.is_object()) {
    out.msg = "请求应为 JSON 对象";
    return out;
  }
  try {
    const std::string kind = text_field(req, "kind", "");
    if (kind == "recycle") {
      out.script = recycle(req);
    } else if (kind == "auto") {
      out.script = auto_recycle(req);
    } else if (kind == "compose") {
      out.script = compose(req);
    } else {
      out.msg = "未知装备类型";
      return out;
    }
  } catch (const Failure& f) {
    out.msg = f.msg;
    return out;
  }
  out.ok = true;
  return out;
}

}  // namespace lzk
