/*
 * Builds the texts and tables of the drop analysis, and previews or applies an adjustment by tier,
 * monster kind and odds band. analyze_files only reads the files and formats the reports it gets
 * from the statistics functions. For the adjustment, each_target walks a file and pairs every
 * adjustable line with its factor from factor_of; advanced_preview turns these into text, while
 * advanced_apply writes the new odds back.
 */
#include "core/drop_analysis.h"

#include <cmath>

#include "base/number_text.h"
#include "base/unicode_text.h"
#include "core/bulk_scale.h"
#include "core/drop_diagnose.h"
#include "core/drop_groups.h"
#include "core/drop_stats.h"
#include "core/rates.h"

namespace lzk {

// The bar is relative to the largest count, which gets 30 blocks: 5 of 20 gives floor(7.5) = 7. A
// small count may get no block, but its number is still printed. A largest of 0 skips the
// division.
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
  if (const std::string amounts = amount_text(eco); !amounts.empty()) v.stats_text += "\n" + amounts;
  int with_includes = 0;
  // Adds 1 for each file with at least one include, however many it has.
  for (const auto& f : files) with_includes += !include_paths(f).empty();
  if (with_includes) {
    v.stats_text += format("\n%d 个文件含 #CALL 引用（引用的掉落未计入）", with_includes);
  }
  const Distribution dist = analyze_distribution(files);
  v.bands = dist.bands;
  // The largest band must be known before the first line is made, since every bar is scaled to it.
  int64_t largest = 0;
  for (const auto& [label, n] : dist.bands) largest = std::max(largest, n);
  for (const auto& [label, n] : dist.bands) v.histogram.push_back(histogram_line(label, n, largest));
  v.histogram.push_back(format("平均概率：%.4f%%  共 %d 条掉落", dist.average, static_cast<int>(dist.percents.size())));
  const auto ranking = monster_drop_ranking(files);
  // Takes at most the first 15 entries, in the order the ranking gives them.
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

// Text that does not read as a number gives the fallback.
double field_value(const std::string& text, double fallback) { return read_real(text).value_or(fallback); }

namespace {

// Bounds in percent, lower included and upper excluded, so exactly 1% falls in the first band. The
// order must match ADVANCED_BANDS and cfg.band, which share the index.
constexpr double kBandLower[3] = {1, 0.1, 0};
constexpr double kBandUpper[3] = {INFINITY, 1, 0.1};

// An unknown tier uses the last key's factor rather than an index out of range.
size_t tier_index(std::string_view tier) {
  for (size_t i = 0; i < TIER_KEYS.size(); ++i) {
    if (TIER_KEYS[i] == tier) return i;
  }
  return TIER_KEYS.size() - 1;
}

// The positions in cfg.kind; whatever is neither boss nor elite shares the last one.
size_t kind_index(std::string_view kind) {
  if (kind == "boss") return 0;
  if (kind == "elite") return 1;
  return 2;
}

// Infinite and NaN factors are refused here, before they can reach scale_drop.
bool to_change(double factor) { return std::isfinite(factor) && std::fabs(factor - 1) > 0.001; }

}  // namespace

namespace {

// Multiplies the three factors together. Odds of 1/200 are 0.5%, the middle band, so with tier 2,
// kind 1.5 and band 0.5 the result is 1.5. A zero denominator has no percentage and leaves the
// band factor out.
double factor_of(const AdvancedConfig& cfg, std::string_view tier, std::string_view monster, int64_t num, int64_t den) {
  double factor = cfg.tier[tier_index(tier)] * cfg.kind[kind_index(classify_monster(monster).kind)];
  if (den != 0) {
    const double p = static_cast<double>(num) / static_cast<double>(den) * 100;
    for (size_t b = 0; b < 3; ++b) {
      if (kBandLower[b] <= p && p < kBandUpper[b]) {
        factor *= cfg.band[b];
        break;
      }
    }
  }
  return factor;
}

// What the adjustment works on in a file: drop lines outside groups, and
// groups through their #CHILD line (the tier of their highest member, the
// band of the group's own odds). Members are counted, never changed.
struct Target {
  // Index into file.lines, used to find the line again when changes are written.
  size_t line;
  bool head;
  // A view that does not own its text, so it should be used only during the callback.
  std::string_view item;  // the drop line's item, or "#CHILD"
  int64_t num, den;
  double factor;
};

// Calls fn for each group head and each drop line outside groups, and returns the number of drop
// lines, members included. Six plain lines and a group of four members give seven calls and a
// total of ten.
template <typename Fn>
int64_t each_target(const DropFile& file, const AdvancedConfig& cfg, Fn fn) {
  const FileGroups groups = find_groups(file);
  int64_t drops = 0;
  for (size_t i = 0; i < file.lines.size(); ++i) {
    const DropLine& l = file.lines[i];
    if (const DropGroup* g = groups.head_at(i)) {
      fn(Target{i, true, "#CHILD", g->odds.num, g->odds.den,
                factor_of(cfg, group_tier(file, *g), file.name(), g->odds.num, g->odds.den)});
      continue;
    }
    if (!l.is_drop()) continue;
    ++drops;
    if (groups.group_of(i)) continue;
    const DropFields f = l.fields();
    fn(Target{i, false, f.item, f.num, f.den, factor_of(cfg, classify_item(f.item), file.name(), f.num, f.den)});
  }
  return drops;
}

}  // namespace

// Looks at this line alone: its own item and odds are used even if it belongs to a group.
double advanced_factor(const AdvancedConfig& cfg, const DropLine& line, std::string_view monster) {
  const DropFields f = line.fields();
  return factor_of(cfg, classify_item(f.item), monster, f.num, f.den);
}

std::string advanced_preview(const std::vector<DropFile>& files, const std::vector<size_t>& targets,
                             const AdvancedConfig& cfg) {
  if (targets.empty()) return {};
  int64_t total = 0, changing = 0;
  std::vector<std::string> examples;
  // The targets index into files without a bounds check, so callers must pass valid ones.
  for (size_t i : targets) {
    const DropFile& file = files[i];
    total += each_target(file, cfg, [&](const Target& t) {
      if (!to_change(t.factor)) return;
      // Counted before the limit of eight examples is tested, so the number covers all changes and
      // not only those shown.
      ++changing;
      if (examples.size() >= 8) return;
      auto [n, d] = scale_drop(t.num, t.den, t.factor);
      examples.push_back(format("  %s %s %lld/%lld → %lld/%lld  (×%.2f)",
                                pad_right(first_chars(file.name(), 10), 12).c_str(),
                                pad_right(first_chars(t.item, 8), 10).c_str(), static_cast<long long>(t.num),
                                static_cast<long long>(t.den), static_cast<long long>(n), static_cast<long long>(d),
                                t.factor));
    });
  }
  std::string out = format("预览范围：%d 个文件，共 %lld 条掉落\n", static_cast<int>(targets.size()),
                           static_cast<long long>(total));
  // A group counts as one change while its members all count in the total, so the share can stay
  // under 100% even if everything is adjusted. An empty total prints 0.0.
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
    // Changes are gathered during the walk and written after it, so no line is altered while
    // each_target is still reading the file.
    std::vector<std::pair<Target, std::pair<int64_t, int64_t>>> changes;
    total += each_target(file, cfg, [&](const Target& t) {
      if (!to_change(t.factor)) return;
      auto [n, d] = scale_drop(t.num, t.den, t.factor);
      // Both limits below are tested against this scaled percentage, not against each other's
      // result. Lines whose factor is close to 1 have already returned and never reach them.
      const double pct = d > 0 ? static_cast<double>(n) / static_cast<double>(d) * 100 : 0;
      // A limit gives 1/⌊100 ÷ limit⌋; a limit so small that the denominator
      // would pass the nine-digit ceiling leaves the line as it is.
      if (upper > 0 && pct > upper) {
        n = 1;
        // A limit of 5 gives 1/20. The cap of 1e12 keeps the value within int64_t before the cast,
        // and the floor of 1 avoids a zero denominator for limits above 100.
        d = std::max<int64_t>(1, static_cast<int64_t>(std::min(1e12, std::floor(100 / upper))));
      }
      // Odds of zero are not lifted to the minimum, so a drop that is switched off stays off.
      if (lower > 0 && pct > 0 && pct < lower) {
        n = 1;
        d = std::max<int64_t>(1, static_cast<int64_t>(std::min(1e12, std::floor(100 / lower))));
      }
      if (n > MAX_ODDS || d > MAX_ODDS) return;
      // Pairs that end up equal to the old odds are dropped, so the count covers real edits only.
      if (n != t.num || d != t.den) changes.push_back({t, {n, d}});
    });
    for (const auto& [t, nd] : changes) {
      DropLine& l = file.lines[t.line];
      // A group head keeps its odds inside its own line text, so it is rewritten through
      // with_group_odds and not set_odds.
      if (t.head) {
        l.set_raw(with_group_odds(l.raw(), nd.first, nd.second));
      } else {
        l.set_odds(nd.first, nd.second);
      }
      ++changed;
    }
  }
  return {changed, total};
}

}  // namespace lzk
