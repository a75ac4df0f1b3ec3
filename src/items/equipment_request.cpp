/*
 * Turns a JSON request for a recycle, auto-recycle or compose NPC into script text, or into a
 * Chinese reason why it can't be made. Rows go through one path: each becomes a vector of texts,
 * its names and amounts are checked, and the checked texts fill the records handed to the script
 * generators. The checks report by throwing Failure, which the public functions catch and turn
 * into a message. The two record checkers run the same name and amount checks on records that
 * already exist and don't build a script.
 */
#include "items/equipment_request.h"

#include <nlohmann/json.hpp>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/unicode_text.h"
#include "items/equipment_scripts.h"

namespace lzk {

namespace {

// Carries the finished message from a check out through the row loops. The first one thrown ends
// the request, so a request with several wrong rows reports the first one met.
struct Failure {
  std::string msg;
};

// The engines keep amounts in signed 32-bit integers.
constexpr double kEngineMax = 2147483647.0;

// A JSON number as the script writes it: a whole number without a fraction
// (50000.0 is 50000); anything else as JSON writes it, for the checks below.
std::optional<std::string> as_text(const Json& v) {
  // Booleans, null, arrays and objects give nullopt, and the caller turns that into a message
  // naming the key or the cell.
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_integer()) return v.dump();
  if (v.is_number_float()) {
    double d = v.get<double>();
    // The range test comes before the cast, because converting a double that int64_t can't hold is
    // undefined. 50000.0 becomes "50000", while 1.5 stays "1.5" and is later refused where an
    // amount is expected.
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) <= kEngineMax) {
      return std::to_string(static_cast<int64_t>(d));
    }
    return v.dump();
  }
  return std::nullopt;
}

// Takes a whole code point, not a byte. The ideographic space 0x3000 and the other wide spaces
// take several bytes in UTF-8, so a byte test would miss them.
bool bad_name_char(uint32_t cp) {
  // Control characters (C0, DEL, C1) and white space of any kind: a script
  // line is split at white space, and a line break would start a new line.
  if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F)) return true;
  return cp == ' ' || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 ||
         cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000 || cp == 0xFEFF;
}

// An item or NPC name goes into script lines as one word.
void check_name(const std::string& name, const std::string& what) {
  // The name isn't trimmed first, so a leading or trailing blank is refused as well. The loop
  // relies on utf8_next moving i forward.
  if (name.empty()) throw Failure{what + "不能为空"};
  size_t i = 0;
  while (i < name.size()) {
    uint32_t cp = utf8_next(name, i);
    if (bad_name_char(cp)) throw Failure{what + "不能含空白、换行或控制字符：" + name};
  }
}

// An amount, count, rate or level: empty (none), or a whole number from 0 to
// the engines' largest integer.
void check_amount(std::string& value, const std::string& what) {
  // Rewrites an accepted value in place: " +50 " becomes "50". Callers must therefore build their
  // records after this call, or the script would get the text as typed.
  std::string_view t = trim(value);
  if (t.empty()) return;
  std::string_view digits = t;
  if (digits.front() == '+') digits.remove_prefix(1);
  // Ten digits is the length of 2147483647, so longer text is refused even if it only has leading
  // zeros. 2147483648 passes this test and fails the comparison below. std::stod runs only on text
  // made up of digits.
  bool whole = !digits.empty() && digits.size() <= 10;
  for (char c : digits) whole = whole && c >= '0' && c <= '9';
  if (!whole || std::stod(std::string(digits)) > kEngineMax) {
    throw Failure{what + "应为 0 到 2147483647 之间的整数：" + value};
  }
  // digits is only a view, so its text is copied out before value is overwritten.
  value = std::string(digits);
}

// A missing key and an explicit null both give the default. An empty string counts as given and is
// returned as it is, so an empty "npc" fails the name check instead of becoming "NPC".
std::string text_field(const Json& req, const char* key, const char* def) {
  auto it = req.find(key);
  if (it == req.end() || it->is_null()) return def;
  if (auto t = as_text(*it)) return *t;
  throw Failure{std::string(key) + " 应为文本"};
}

// The row's values as texts; at least `need` of them.
std::vector<std::string> row_texts(const Json& row, size_t index, size_t need, const char* what) {
  // index counts from 0 and the message from 1, so index 0 is reported as row 1. need is a lower
  // limit: longer rows pass with all their values.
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
  // The example gives 黑铁矿 with 5, 金刚石 with 2 when upper_x is set, and 魔杖 with "1". Without
  // upper_x, 金刚石X2 is taken as one name with count "1".
  std::vector<ItemCount> out;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t comma = text.find(',', pos);
    std::string_view part = trim(text.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos));
    // After the last part pos goes one past the end, which stops the loop. A trailing comma leaves
    // pos at the end, and the empty part found there is dropped.
    pos = comma == std::string_view::npos ? text.size() + 1 : comma + 1;
    if (part.empty()) continue;
    // Searching from the right keeps an earlier x in the name: "axbx3" gives "axb" and "3". A
    // capital X is tried only if the part has no small one.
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

// Returns a reference, so the empty list has to be static to outlive the call. Missing or null
// items are no error: the script is then made without records.
const Json& rows_of(const Json& req) {
  static const Json empty = Json::array();
  auto it = req.find("items");
  if (it == req.end() || it->is_null()) return empty;
  if (!it->is_array()) throw Failure{"items 应为数组"};
  return *it;
}

std::string row_name(size_t i) { return "items 第 " + std::to_string(i + 1) + " 行的"; }

// The item, the five rewards and the extra item of a recycling row.
void check_reward_row(std::vector<std::string>& v, size_t i) {
  // v needs at least eight values. units[k] labels v[k + 1] because the item name comes first. The
  // count is checked even when no extra item is named.
  static const char* units[] = {"金币", "元宝", "金刚石", "声望", "经验"};
  check_name(v[0], row_name(i) + "装备名");
  for (size_t k = 0; k < 5; ++k) check_amount(v[k + 1], row_name(i) + units[k]);
  if (!trim(v[6]).empty()) check_name(v[6], row_name(i) + "额外物品");
  check_amount(v[7], row_name(i) + "额外物品数量");
}

// The callers reach this after their row loops, so a bad row is reported before a bad NPC name.
std::string npc_of(const Json& req) {
  std::string npc = text_field(req, "npc", "NPC");
  check_name(npc, "NPC名称");
  return npc;
}

std::string recycle(const Json& req) {
  std::vector<RecycleRecord> records;
  const Json& rows = rows_of(req);
  for (size_t i = 0; i < rows.size(); ++i) {
    // Values after the eighth are accepted and ignored.
    auto v = row_texts(rows[i], i, 8, "装备回收每行需要 8 个值（装备名、金币、元宝、金刚石、声望、经验、额外物品、数量）");
    check_reward_row(v, i);
    records.push_back({v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]});
  }
  return _gen_recycle_script(npc_of(req), records);
}

std::string auto_recycle(const Json& req) {
  std::vector<AutoRecycleRecord> records;
  const Json& rows = rows_of(req);
  for (size_t i = 0; i < rows.size(); ++i) {
    auto v = row_texts(rows[i], i, 6, "自动回收每行至少需要 6 个值（装备名、金币、元宝、金刚石、声望、经验）");
    // Fills short rows without cutting long ones: six values grow to nine, with an empty extra
    // item, count "0" and flag "1" set below.
    v.resize(std::max<size_t>(v.size(), 9));
    if (v[7].empty()) v[7] = "0";
    if (v[8].empty()) v[8] = "1";
    if (v[8] != "1" && v[8] != "0") {
      throw Failure{"items 第 " + std::to_string(i + 1) + " 行的自动回收标记应为 \"1\" 或 \"0\""};
    }
    check_reward_row(v, i);
    AutoRecycleRecord r;
    // Only the inherited part is assigned here, since auto_flag belongs to the derived record and
    // is set on its own.
    static_cast<RecycleRecord&>(r) = RecycleRecord{v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]};
    r.auto_flag = v[8];
    records.push_back(std::move(r));
  }
  bool enabled = true;
  if (auto it = req.find("enabled"); it != req.end() && !it->is_null()) {
    // Only a JSON boolean will do: 1 and "true" are refused.
    if (!it->is_boolean()) throw Failure{"enabled 应为 true 或 false"};
    enabled = it->get<bool>();
  }
  const std::string quality = text_field(req, "quality", "稀有");
  if (std::find(QUALITY_NAMES.begin(), QUALITY_NAMES.end(), quality) == QUALITY_NAMES.end()) {
    std::string names;
    for (auto q : QUALITY_NAMES) names += (names.empty() ? "" : "、") + std::string(q);
    throw Failure{"品质应为" + names + "之一：" + quality};
  }
  // The reward code isn't compared with a list, because reward_type_name treats any code it
  // doesn't know as 金币.
  return _gen_auto_script(npc_of(req), quality, text_field(req, "reward", "GOLD"), enabled, records);
}

std::string compose(const Json& req) {
  std::vector<ComposeRecipe> recipes;
  const Json& rows = rows_of(req);
  for (size_t i = 0; i < rows.size(); ++i) {
    auto v = row_texts(rows[i], i, 8,
                       "装备合成每行需要 8 个值（目标装备、材料、金币、元宝、金刚石、成功率、等级、职业），可再加额外奖励");
    const std::string at = row_name(i);
    check_name(v[0], at + "目标装备");
    check_amount(v[2], at + "金币");
    check_amount(v[3], at + "元宝");
    check_amount(v[4], at + "金刚石");
    check_amount(v[5], at + "成功率");
    if (!v[5].empty() && std::stoll(v[5]) > 100) throw Failure{at + "成功率应为 0 到 100 之间的整数：" + v[5]};
    check_amount(v[6], at + "等级");
    // Built after the amount checks so that it takes the rewritten texts. Materials accept x or X
    // before the count, extras only x.
    ComposeRecipe r{v[0], pairs_of(v[1], true), v[2], v[3], v[4], v[5], v[6], v[7], {}};
    if (v.size() > 8 && !trim(v[8]).empty()) r.extras = pairs_of(v[8], false);
    for (auto* list : {&r.materials, &r.extras}) {
      for (auto& m : *list) {
        check_name(m.item, at + "材料或奖励的物品名");
        check_amount(m.count, at + m.item + "的数量");
      }
    }
    recipes.push_back(std::move(r));
  }
  return _gen_compose_script(npc_of(req), recipes);
}

}  // namespace

std::string recycle_records_problem(const std::string& npc, const std::vector<RecycleRecord>& records) {
  try {
    check_name(npc, "NPC名称");
    for (size_t i = 0; i < records.size(); ++i) {
      const RecycleRecord& r = records[i];
      // The checks rewrite what they accept, so they work on a copy and the caller's records stay
      // as typed.
      std::vector<std::string> v{r.item, r.gold, r.credit, r.diamond, r.fame, r.exp, r.extra_item, r.extra_count};
      check_reward_row(v, i);
    }
  } catch (const Failure& f) {
    // A window has no "items" key, so those six characters are cut: "items 第 2 行的…" becomes "第 2
    // 行的…".
    return f.msg.rfind("items ", 0) == 0 ? f.msg.substr(6) : f.msg;
  }
  return "";
}

std::string compose_recipes_problem(const std::string& npc, const std::vector<ComposeRecipe>& recipes) {
  try {
    check_name(npc, "NPC名称");
    for (size_t i = 0; i < recipes.size(); ++i) {
      // A copy again, because check_amount writes into the fields it is given.
      ComposeRecipe r = recipes[i];
      const std::string at = "第 " + std::to_string(i + 1) + " 行的";
      check_name(r.target, at + "目标装备");
      check_amount(r.gold, at + "金币");
      check_amount(r.credit, at + "元宝");
      check_amount(r.diamond, at + "金刚石");
      check_amount(r.rate, at + "成功率");
      if (!r.rate.empty() && std::stoll(r.rate) > 100) return at + "成功率应为 0 到 100 之间的整数：" + r.rate;
      check_amount(r.level, at + "等级");
      for (auto* list : {&r.materials, &r.extras}) {
        for (auto& m : *list) {
          check_name(m.item, at + "材料或奖励的物品名");
          check_amount(m.count, at + m.item + "的数量");
        }
      }
    }
  } catch (const Failure& f) {
    return f.msg;
  }
  return "";
}

// ok stays false until the last step, so each early return is a failure with its reason in msg. A
// missing kind reads as "" and ends as an unknown type.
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
