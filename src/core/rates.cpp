/*
 * Scales drop odds by a factor and sorts items and monsters into classes by the keywords their
 * names contain. classify_item turns an item name into a tier key, Scheme::factor_for turns such a
 * key into a multiplier, and scale_drop applies a multiplier to a fraction. The tier lists,
 * TIER_KEYS and the scheme factors are tied together by position, so they must be reordered
 * together. The tables are constant, and the keyword index over them is built on the first
 * classification.
 */
#include "core/rates.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>
#include <unordered_map>

#include "base/unicode_text.h"
#include "base/json_io.h"
#include "core/drop_line.h"

namespace lzk {

// Euclid's method: gcd(12, 18) passes through (18, 12) and (12, 6) to 6. gcd(0, 0) is 0, so a
// caller that divides by the result needs a nonzero term; scale_drop first makes both at least 1.
int64_t gcd(int64_t a, int64_t b) {
  while (b != 0) {
    int64_t t = a % b;
    a = b;
    b = t;
  }
  return a;
}

namespace {

// Tolerance for binary rounding noise: 3 * 1.1 comes out as 3.3000000000000003, and ten times that
// must still count as 33.
constexpr double kEps = 1e-9;
// Beyond this a double no longer rounds into an int64.
constexpr double kMaxTerm = 9.0e18;

bool near_whole(double x) { return std::fabs(x - std::nearbyint(x)) < kEps; }

// The first of 1, 10, ..., 100000 that makes x whole (or 100000).
double find_scale(double x) {
  double scale = 1;
  while (std::fabs(x * scale - std::nearbyint(x * scale)) > kEps && scale < 100000) scale *= 10;
  return scale;
}

bool fits(double term) { return std::fabs(term) <= static_cast<double>(MAX_ODDS); }

}  // namespace

// Rounding is to nearest with halves to even (the default FP rounding mode of
// nearbyint). The products are formed in double, as the rules define them.
// A drop line holds at most nine digits per term: when the scale that makes
// the changed term whole would give a longer term, the next smaller power of
// ten is tried, down to 1; odds that do not fit even then stay as they were.
std::pair<int64_t, int64_t> scale_drop(int64_t num, int64_t den, double mult) {
  // !(mult > 0) also catches NaN, which a plain mult <= 0 would let through.
  if (den <= 0 || !(mult > 0) || !std::isfinite(mult)) return {num, den};
  // Keeps the fraction as written: 2/4 at factor 1 stays 2/4, while the path below would reduce it
  // to 1/2.
  if (mult == 1) return {num, den};
  double n, d;
  // A gain raises the numerator and a cut raises the denominator, so a small term is not rounded
  // away. 1/3 at 1.5 gives n = 1.5, scale 10, then 15/30 and finally 1/2.
  if (mult > 1) {
    n = static_cast<double>(num) * mult;
    d = static_cast<double>(den);
  } else {
    n = static_cast<double>(num);
    d = static_cast<double>(den) / mult;
  }
  const double changed = mult > 1 ? n : d;
  double scale = near_whole(changed) ? 1 : find_scale(changed);
  double rn, rd;
  // 1/10000 at 0.3 has d = 33333.33..., for which find_scale stops at 100000. That makes a
  // ten-digit denominator, so the loop falls back to 10000 and the result is 10000/333333333.
  // Powers of ten this small are exact in a double, so the division reaches exactly 1.
  for (;;) {
    rn = std::nearbyint(n * scale);
    rd = std::nearbyint(d * scale);
    if (fits(rn) && fits(rd)) break;
    if (scale == 1) return {num, den};
    scale /= 10;
  }
  static_assert(static_cast<double>(MAX_ODDS) < kMaxTerm);
  int64_t in = static_cast<int64_t>(rn);
  int64_t id = static_cast<int64_t>(rd);
  if (in <= 0) in = 1;
  if (id <= 0) id = 1;
  int64_t g = gcd(in, id);
  return {in / g, id / g};
}

const std::vector<std::string_view> TIER_CURRENCY = {"金币", "元宝",     "金条", "银两",  "礼券",
                                                     "绑定元宝", "灵符", "金刚石", "书页"};
const std::vector<std::string_view> TIER_ULTIMATE = {
    "屠龙", "裁决", "骨玉", "龙纹", "嗜魂", "逍遥扇", "血饮", "开天", "镇天", "玄天", "黄金", "王者",
    "神龙", "战神", "白虎", "霸者", "怒斩", "龙牙", "麻痹", "护身", "复活", "隐身", "传送", "记忆",
    "探测", "火焰戒指", "防御戒指", "神力戒指", "技巧项链", "魔血", "虹魔", "赤月", "圣战", "法神", "天尊"};
const std::vector<std::string_view> TIER_MID = {
    "沃玛", "祖玛", "幽灵", "记忆", "龙之", "力量", "骑士", "绿色", "心灵", "生命", "思贝儿", "恶魔", "红宝石", "紫碧螺", "铃铛",
    "泰坦", "猛士", "骷髅", "天珠", "竹笛", "三眼", "金手", "道德", "和平", "魅力", "降妖", "辟邪", "白金", "道术"};
const std::vector<std::string_view> TIER_CONSUMABLE = {
    "药水", "太阳水", "金创", "还丹", "回城", "随机传送", "卷", "祝福油", "神水", "石头", "铁矿", "铜矿", "银矿",
    "金矿", "黑铁", "木材", "鹿茸", "鸡肉", "猪肉", "鱼肉", "苹果", "葡萄", "香蕉", "鹿皮", "肉", "泉水"};

const std::vector<std::pair<std::string_view, std::string_view>> TIER_NAMES = {
    {"currency", "货币类"}, {"ultimate", "终极装备"}, {"mid", "中档装备"}, {"consumable", "消耗品"}, {"normal", "普通物品"}};

std::string_view tier_name(std::string_view key) {
  for (const auto& [k, v] : TIER_NAMES) {
    if (k == key) return v;
  }
  return {};
}

namespace {
bool contains_any(std::string_view text, const std::vector<std::string_view>& words) {
  for (std::string_view w : words) {
    if (text.find(w) != std::string_view::npos) return true;
  }
  return false;
}
}  // namespace

namespace {

// Every tier keyword filed under its first character, with the rank of its
// tier. Classifying a name then looks only at the words that can start at
// each of its characters instead of searching the name for all 99 words.
class TierIndex {
 public:
  // The position in `lists` becomes the rank, which classify_item uses as an index into TIER_KEYS,
  // so both must keep the same order.
  TierIndex() {
    const std::vector<std::string_view>* lists[4] = {&TIER_CURRENCY, &TIER_ULTIMATE, &TIER_MID, &TIER_CONSUMABLE};
    for (int rank = 0; rank < 4; ++rank) {
      for (std::string_view w : *lists[rank]) {
        size_t i = 0;
        by_first_[utf8_next(w, i)].push_back({w, rank});
      }
    }
  }
  // The lowest rank wins wherever its word stands: 赤月恶魔 matches 赤月 (rank 1) and 恶魔 (rank 2) and
  // gives 1. A result of 4 means no keyword matched, as for an empty name, and selects "normal".
  int best_rank(std::string_view item) const {
    int best = 4;
    size_t i = 0;
    while (i < item.size() && best > 0) {
      size_t start = i;
      // This call also moves i to the next character, so `start` must be taken before it.
      auto it = by_first_.find(utf8_next(item, i));
      if (it == by_first_.end()) continue;
      std::string_view rest = item.substr(start);
      for (const auto& [word, rank] : it->second) {
        if (rank < best && rest.starts_with(word)) best = rank;
      }
    }
    return best;
  }

 private:
  std::unordered_map<uint32_t, std::vector<std::pair<std::string_view, int>>> by_first_;
};

}  // namespace

std::string_view classify_item(std::string_view item) {
  // Constructed once, on the first call, even when threads race for it. It reads the TIER_ lists,
  // so that call must come after they are initialised.
  static const TierIndex index;
  return TIER_KEYS[static_cast<size_t>(index.best_rank(item))];
}

const std::vector<std::string_view> MONSTER_BOSS = {"教主", "魔王", "恶魔", "邪神", "天帝", "霸主", "之王",
                                                    "之皇", "至尊", "神话", "传说", "上古", "远古", "深渊",
                                                    "地狱", "冥界", "龙族", "凤族", "神",   "圣",   "帝"};
const std::vector<std::string_view> MONSTER_ELITE = {"精英", "统领", "将军", "侍卫", "护卫", "队长",
                                                     "首领", "头目", "兽王", "妖王", "魔将", "尊者",
                                                     "长老", "护法", "使者", "大祭司", "大法师", "战士长"};
const std::vector<std::pair<std::string_view, std::string_view>> MONSTER_TYPE_NAMES = {
    {"boss", "BOSS/教主"}, {"elite", "精英/统领"}, {"normal", "普通怪物"}};

const std::vector<std::pair<std::string_view, std::vector<std::string_view>>> MAP_KEYWORDS = {
    {"沃玛森林", {"沃玛"}},
    {"祖玛寺庙", {"祖玛"}},
    {"赤月峡谷", {"赤月", "月魔", "花吻", "暴牙"}},
    {"封魔谷", {"封魔", "虹魔", "魔魂", "疾风", "烈焰", "雷电"}},
    {"苍月岛", {"苍月", "牛魔", "骨魔", "尸魔"}},
    {"魔龙岭", {"魔龙", "龙鳞", "龙角", "龙爪"}},
    {"雪域", {"雪域", "冰原", "寒冰", "冰霜"}},
    {"火龙洞", {"火龙", "火焰", "熔岩", "烈火"}},
    {"蜈蚣洞", {"蜈蚣", "钳虫", "跳跳蜂"}},
    {"猪洞", {"红猪", "黑猪", "白野猪", "蝎蛇"}},
    {"僵尸洞", {"僵尸", "尸王", "洞蛆"}},
};

// Boss words are tested before elite words and some are single characters, so 神殿侍卫 is a boss
// through 神 although 侍卫 is an elite word. 魔龙教主 gets 85 for 教主, the area 魔龙岭, then 100 because 魔龙
// is also in kTopBoss.
MonsterClass classify_monster(std::string_view name) {
  MonsterClass out{"normal", "未知区域", 30};
  if (contains_any(name, MONSTER_BOSS)) {
    out.kind = "boss";
    out.score = 85;
  } else if (contains_any(name, MONSTER_ELITE)) {
    out.kind = "elite";
    out.score = 55;
  }
  // The first matching entry wins, so the order of MAP_KEYWORDS decides for a name with words of
  // two areas.
  for (const auto& [area, words] : MAP_KEYWORDS) {
    if (contains_any(name, words)) {
      out.area = area;
      break;
    }
  }
  static const std::vector<std::string_view> kTopBoss = {"赤月", "魔龙", "火龙", "雪域", "上古", "远古", "深渊"};
  if (out.kind == "boss" && contains_any(name, kTopBoss)) out.score = 100;
  return out;
}

std::string_view monster_type_name(std::string_view kind) {
  for (const auto& [k, v] : MONSTER_TYPE_NAMES) {
    if (k == kind) return v;
  }
  return {};
}

// An unknown key yields 1.0, at which scale_drop leaves the odds as they are.
double Scheme::factor_for(std::string_view tier) const {
  for (size_t i = 0; i < TIER_KEYS.size(); ++i) {
    if (TIER_KEYS[i] == tier) return mult[i];
  }
  return 1.0;
}

Json Scheme::to_json() const {
  Json m = Json::object();
  for (size_t i = 0; i < TIER_KEYS.size(); ++i) m[std::string(TIER_KEYS[i])] = mult[i];
  return Json{{"name", name}, {"desc", desc}, {"mult", m}};
}

// The factors stand in TIER_KEYS order: 微变服 multiplies currency by 1.0 and mid items by 2.5.
// find_scheme matches the whole name, so renaming a scheme changes its key.
const std::vector<Scheme> SCHEMES = {
    {"平衡服（推荐）", "各档位均衡，保持原版手感，适度提高掉落", {1.0, 1.0, 1.5, 2.0, 2.0}},
    {"微变服", "小幅提高，适合喜欢原味但稍爽的版本", {1.0, 2.0, 2.5, 2.0, 2.0}},
    {"中变服", "明显提高极品与终极掉落", {1.5, 3.0, 4.0, 3.0, 3.0}},
    {"高爆服", "高爆率，主打爽快打宝", {2.0, 6.0, 8.0, 5.0, 5.0}},
    {"超变服", "超高爆率，人人都能打到终极装备", {3.0, 12.0, 15.0, 10.0, 10.0}},
    {"还原为 1 倍", "将所有爆率恢复为原值（×1）", {1.0, 1.0, 1.0, 1.0, 1.0}},
};

const Scheme* find_scheme(std::string_view name) {
  for (const auto& s : SCHEMES) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

int64_t _num(std::string_view text) {
  std::string t(trim(text));
  if (t.empty()) return 0;
  // Only the decimal forms a form field may hold: sign, digits, point, exponent.
  for (char c : t) {
    // strtod would also take hexadecimal, "inf" and "nan". The order of characters is not checked
    // here: "1-2" passes, then fails below because strtod stops before its end.
    if (!((c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-' || c == 'e' || c == 'E')) {
      return 0;
    }
  }
  errno = 0;
  char* end = nullptr;
  double v = std::strtod(t.c_str(), &end);
  if (end != t.c_str() + t.size() || !std::isfinite(v)) return 0;
  double tr = std::trunc(v);
  // Converting a double outside the int64 range is undefined, so 1e19 gives 0; 12.9 gives 12 and
  // 1e3 gives 1000.
  if (!(std::fabs(tr) < kMaxTerm)) return 0;
  return static_cast<int64_t>(tr);
}

}  // namespace lzk
