#include "core/drop_analysis.h"

#include <cmath>

#include "base/number_text.h"
#include "base/unicode_text.h"
#include "core/drop_stats.h"
#include "core/rates.h"

namespace lzk {

std::string histogram_line(const std::string& label, int64_t count, int64_t largest) {
  std::string bar;
  if (largest > 0) {
    const auto blocks = static_cast<int64_t>(std::floor(static_cast<double>(count) / static_cast<double>(largest) * 30));
    for (int64_t i = 0; i < blocks; ++i) bar += "█";
  }
  return pad_right(label, 14) + format(" %3lld  ", static_cast<long long>(count)) + bar;
}

AnalysisView analyze_files(const std::vector<DropFile>& files) {
  AnalysisView v;
  const EconomyReport eco = analyze_economy(files);
  v.score = eco.balance_score;
  v.risk_line = "通胀风险：" + eco.inflation_risk;
  v.stats_text = format("物品种类：%lld  掉落条目：%lld\n总期望产出：%.2f 件/怪", static_cast<long long>(eco.total_items),
                        static_cast<long long>(eco.total_drops), eco.total_output);
  const Distribution dist = analyze_distribution(files);
  v.bands = dist.bands;
  int64_t largest = 0;
  for (const auto& [label, n] : dist.bands) largest = std::max(largest, n);
  for (const auto& [label, n] : dist.bands) v.histogram.push_back(histogram_line(label, n, largest));
  v.histogram.push_back(format("平均概率：%.4f%%  共 %d 条掉落", dist.average, static_cast<int>(dist.percents.size())));
  const auto ranking = monster_drop_ranking(files);
  for (size_t i = 0; i < ranking.size() && i < 15; ++i) {
    const auto& r = ranking[i];
    v.monsters.push_back({r.name, std::string(monster_type_name(r.kind)), std::to_string(r.drop_lines),
                          format("%.2f%%", r.avg_percent), format("%.2f", r.expected_output)});
  }
  for (const auto& [item, out] : eco.top_output) {
    v.items.push_back({item, std::string(tier_name(classify_item(item))), format("%.2f", out)});
  }
  for (size_t i = 0; i < eco.recommendations.size(); ++i) {
    v.advice.push_back(format("%d. %s", static_cast<int>(i + 1), eco.recommendations[i].c_str()));
  }
  return v;
}

const std::array<const char*, 3> ADVANCED_BANDS = {"高概率 ≥1%", "中概率 0.1%-1%", "低概率 <0.1%"};

double field_value(const std::string& text, double fallback) { return read_real(text).value_or(fallback); }

namespace {

constexpr double kBandLower[3] = {1, 0.1, 0};
constexpr double kBandUpper[3] = {INFINITY, 1, 0.1};

size_t tier_index(std::string_view tier) {
  for (size_t i = 0; i < TIER_KEYS.size(); ++i) {
    if (TIER_KEYS[i] == tier) return i;
  }
  return TIER_KEYS.size() - 1;
}

size_t kind_index(std::string_view kind) {
  if (kind == "boss") return 0;
  if (kind == "elite") return 1;
  return 2;
}

bool to_change(double factor) { return std::isfinite(factor) && std::fabs(factor - 1) > 0.001; }

}  // namespace

double advanced_factor(const AdvancedConfig& cfg, const DropLine& line, std::string_view monster) {
  const DropFields f = line.fields();
  double factor = cfg.tier[tier_index(classify_item(f.item))] * cfg.kind[kind_index(classify_monster(monster).kind)];
  if (f.den != 0) {
    const double p = static_cast<double>(f.num) / static_cast<double>(f.den) * 100;
    for (size_t b = 0; b < 3; ++b) {
      if (kBandLower[b] <= p && p < kBandUpper[b]) {
        factor *= cfg.band[b];
        break;
      }
    }
  }
  return factor;
}

std::string advanced_preview(const std::vector<DropFile>& files, const std::vector<size_t>& targets,
                             const AdvancedConfig& cfg) {
  if (targets.empty()) return {};
  int64_t total = 0, changing = 0;
  std::vector<std::string> examples;
  for (size_t i : targets) {
    const DropFile& file = files[i];
    for (const auto& l : file.lines) {
      if (!l.is_drop()) continue;
      ++total;
      const double factor = advanced_factor(cfg, l, file.name());
      if (!to_change(factor)) continue;
      ++changing;
      if (examples.size() >= 8) continue;
      const DropFields f = l.fields();
      auto [n, d] = scale_drop(f.num, f.den, factor);
      examples.push_back(format("  %s %s %lld/%lld → %lld/%lld  (×%.2f)",
                                pad_right(first_chars(file.name(), 10), 12).c_str(),
                                pad_right(first_chars(f.item, 8), 10).c_str(), static_cast<long long>(f.num),
                                static_cast<long long>(f.den), static_cast<long long>(n), static_cast<long long>(d),
                                factor));
    }
  }
  std::string out = format("预览范围：%d 个文件，共 %lld 条掉落\n", static_cast<int>(targets.size()),
                           static_cast<long long>(total));
  out += format("预计调整：%lld 条（%.1f%%）\n", static_cast<long long>(changing),
                total ? static_cast<double>(changing) / static_cast<double>(total) * 100 : 0.0);
  std::string rule;
  for (int i = 0; i < 60; ++i) rule += "─";
  out += rule + "\n调整示例：\n";
  if (examples.empty()) {
    out += "  （当前配置下没有需要调整的掉落）\n";
  } else {
    for (const auto& e : examples) out += e + "\n";
  }
  return out;
}

std::pair<int64_t, int64_t> advanced_apply(std::vector<DropFile>& files, const std::vector<size_t>& targets,
                                           const AdvancedConfig& cfg) {
  int64_t changed = 0, total = 0;
  const double upper = cfg.max_pct, lower = cfg.min_pct;
  for (size_t i : targets) {
    DropFile& file = files[i];
    for (auto& l : file.lines) {
      if (!l.is_drop()) continue;
      ++total;
      const double factor = advanced_factor(cfg, l, file.name());
      if (!to_change(factor)) continue;
      const DropFields f = l.fields();
      auto [n, d] = scale_drop(f.num, f.den, factor);
      const double pct = d > 0 ? static_cast<double>(n) / static_cast<double>(d) * 100 : 0;
      // A limit gives 1/⌊100 ÷ limit⌋; a limit so small that the denominator
      // would pass the nine-digit ceiling leaves the line as it is.
      if (upper > 0 && pct > upper) {
        n = 1;
        d = std::max<int64_t>(1, static_cast<int64_t>(std::min(1e12, std::floor(100 / upper))));
      }
      if (lower > 0 && pct > 0 && pct < lower) {
        n = 1;
        d = std::max<int64_t>(1, static_cast<int64_t>(std::min(1e12, std::floor(100 / lower))));
      }
      if (n > MAX_ODDS || d > MAX_ODDS) continue;
      if (n != f.num || d != f.den) {
        l.set_odds(n, d);
        ++changed;
      }
    }
  }
  return {changed, total};
}

}  // namespace lzk
