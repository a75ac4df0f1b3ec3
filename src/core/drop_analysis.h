// The analysis panel's figures and texts, and the advanced adjustment: odds
// scaled by item tier × monster kind × current odds band, within limits.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/drop_file.h"

namespace lzk {

struct AnalysisView {
  int score = 75;
  std::string risk_line;   // "通胀风险：低"
  // "物品种类：%d  掉落条目：%d\n总期望产出：%.2f 件/怪", then the expected
  // amounts of coins and ingots when the files drop any ("货币数额：…"), and a
  // line when files include others with #CALL (their drops are not counted).
  std::string stats_text;
  std::vector<std::pair<std::string, int64_t>> bands;  // the six odds bands
  std::vector<std::string> histogram;                  // a line per band, then the average
  std::vector<std::array<std::string, 5>> monsters;    // 怪物, 类型, 掉落数, 平均概率, 期望产出 (first 15)
  std::vector<std::array<std::string, 3>> items;       // 物品, 档次, 期望产出 (at most 10)
  std::vector<std::string> advice;                     // "1. …", "2. …"
};
AnalysisView analyze_files(const std::vector<DropFile>& files);

// One histogram line: the label in 14 characters, the count in 3, a bar of
// ⌊count ÷ largest × 30⌋ blocks.
std::string histogram_line(const std::string& label, int64_t count, int64_t largest);

// Band labels of the advanced adjustment, high to low.
extern const std::array<const char*, 3> ADVANCED_BANDS;  // "高概率 ≥1%", …

struct AdvancedConfig {
  std::array<double, 5> tier{1.0, 1.0, 1.5, 2.0, 2.0};  // TIER_KEYS order
  std::array<double, 3> kind{1.0, 1.0, 1.0};            // boss, elite, normal
  std::array<double, 3> band{1.0, 1.0, 1.0};            // [1, ∞), [0.1, 1), [0, 0.1) percent
  double max_pct = 100;                                 // 0: no upper limit
  double min_pct = 0.001;                               // 0: no lower limit
};
// A field's text as a real number; `fallback` when it is not one.
double field_value(const std::string& text, double fallback);

// The factor for a drop line of a file of that monster name; 1 when the line
// has no percent band (den 0) apart from tier and kind.
double advanced_factor(const AdvancedConfig& cfg, const DropLine& line, std::string_view monster);

// The preview text; "" when there is no target (the caller warns).
std::string advanced_preview(const std::vector<DropFile>& files, const std::vector<size_t>& targets,
                             const AdvancedConfig& cfg);
// Changes the target files' lines; (changed, total drop lines).
std::pair<int64_t, int64_t> advanced_apply(std::vector<DropFile>& files, const std::vector<size_t>& targets,
                                           const AdvancedConfig& cfg);

}  // namespace lzk
