// Odds arithmetic, item tiers, monster kinds and the preset schemes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json_fwd.h"

namespace lzk {

int64_t gcd(int64_t a, int64_t b);

// Multiplies the odds num/den by `mult` and returns a reduced fraction of whole
// numbers (see rates.cpp) with terms of at most nine digits (MAX_ODDS); odds
// that cannot be scaled within that are returned unchanged.
std::pair<int64_t, int64_t> scale_drop(int64_t num, int64_t den, double mult);

// Tier keys, in the order the classifier tests them, then the fallback.
inline constexpr std::array<std::string_view, 5> TIER_KEYS = {"currency", "ultimate", "mid", "consumable",
                                                               "normal"};
std::string_view tier_name(std::string_view key);  // TIER_NAMES

extern const std::vector<std::string_view> TIER_CURRENCY;
extern const std::vector<std::string_view> TIER_ULTIMATE;
extern const std::vector<std::string_view> TIER_MID;
extern const std::vector<std::string_view> TIER_CONSUMABLE;
extern const std::vector<std::pair<std::string_view, std::string_view>> TIER_NAMES;

std::string_view classify_item(std::string_view item);

extern const std::vector<std::string_view> MONSTER_BOSS;
extern const std::vector<std::string_view> MONSTER_ELITE;
extern const std::vector<std::pair<std::string_view, std::string_view>> MONSTER_TYPE_NAMES;
extern const std::vector<std::pair<std::string_view, std::vector<std::string_view>>> MAP_KEYWORDS;

struct MonsterClass {
  std::string_view kind;  // "boss", "elite", "normal"
  std::string_view area;  // an area of MAP_KEYWORDS or "未知区域"
  int score = 30;         // strength 0..100
};
MonsterClass classify_monster(std::string_view name);
std::string_view monster_type_name(std::string_view kind);

// One factor per tier, in TIER_KEYS order.
struct Scheme {
  std::string name;
  std::string desc;
  std::array<double, 5> mult{1, 1, 1, 1, 1};
  double factor_for(std::string_view tier) const;
  Json to_json() const;  // {"name", "desc", "mult": {tier: factor}}
};
extern const std::vector<Scheme> SCHEMES;
const Scheme* find_scheme(std::string_view name);

// Whole number from form text: trimmed, decimal (fraction or exponent form
// allowed), truncated toward zero; 0 for anything that is not a finite number.
int64_t _num(std::string_view text);

}  // namespace lzk
