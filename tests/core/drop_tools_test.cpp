// Diagnosis, repair, report, backups, analysis texts, advanced adjustment
// and the scheme store.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "base/json_io.h"
#include "base/number_text.h"
#include "base/text_codec.h"
#include "core/drop_analysis.h"
#include "core/drop_diagnose.h"
#include "core/drop_groups.h"
#include "core/drop_session.h"
#include "core/drop_stats.h"
#include "core/scheme_store.h"
#include "core/test_util.h"

namespace lzk {
namespace {

using test::drop_file;
using test::file_bytes;
using test::TempDir;
using test::write_bytes;

// Renders the drop lines of a file back to text in file order and skips every other line, such as
// group headers, brackets and comments. A line like 1/0 still counts as a drop here, so the tests
// can see what a repair made of it.
std::vector<std::string> drop_texts(const DropFile& f) {
  std::vector<std::string> out;
  for (const auto& l : f.lines) {
    if (l.is_drop()) out.push_back(l.to_line());
  }
  return out;
}

// Compares whole strings, so the leading spaces and the marks of a report line are part of the
// check. Where the line stands in the report is not checked.
bool has_line(const std::vector<std::string>& lines, const std::string& want) {
  return std::find(lines.begin(), lines.end(), want) != lines.end();
}

TEST(Diagnose, GoldThreeTimesIsOneDuplicateAndRepairKeepsTheFirstLineWithTheBestOdds) {
  std::vector<DropFile> files{drop_file("祖玛卫士", "1/100 金币 1\n1/50 金币 2\n1/50 金币 3\n1/10 屠龙\n")};
  DiagnoseReport r = smart_diagnose(files);
  EXPECT_EQ(r.lines[0], "【智能诊断报告】共 1 个爆率文件");
  EXPECT_TRUE(has_line(r.lines, "■ 祖玛卫士（4 条掉落）")) << r.lines[2];
  EXPECT_TRUE(has_line(r.lines, "    ⚠ 重复掉落：金币（1/100、1/50、1/50）"));
  EXPECT_TRUE(has_line(r.lines, "    期望每只怪物掉落：约 0.15 件"));  // piles of gold are one drop each: .01 + .02 + .02 + .1
  // The ranking is by line and not by item: 金币 fills two of the three places because two of its
  // lines have 1/50. This is read before the repair below, which edits the same file object.
  EXPECT_TRUE(has_line(r.lines, "    最高爆率：屠龙(10.0%)、金币(2.0%)、金币(2.0%)"));
  EXPECT_TRUE(has_line(r.lines, "汇总：空文件 0 个，含重复掉落 1 个，异常行 0 个"));
  EXPECT_TRUE(r.can_repair());

  RepairCounts c = repair_file(files[0]);
  EXPECT_EQ(c.merged, 2);
  EXPECT_EQ(c.fixed, 0);
  // 1/100 loses to 1/50, and of the two 1/50 lines the earlier one wins, so the amount 2 stays and
  // 3 goes. Three lines become one, which makes merged 2, and the survivor still stands before 屠龙.
  EXPECT_EQ(drop_texts(files[0]), (std::vector<std::string>{"1/50 金币 2", "1/10 屠龙"}));
  EXPECT_EQ(smart_snapshot(files).dups, 0);
}

// Equal odds must keep their file order: 乙 and 丁 tie at 50%, and of the three lines at 25% only 甲,
// the first, fits into the top three. The 1/0 line has no odds to rank but still counts among the
// seven drops.
TEST(Diagnose, HighestOddsAreTheTopThreeWithEqualOddsInFileOrder) {
  const DiagnoseReport r =
      smart_diagnose({drop_file("m", "1/4 甲\n1/0 坏\n1/2 乙\n1/4 丙\n1/2 丁\n1/4 戊\n1/8 己\n")});
  EXPECT_TRUE(has_line(r.lines, "    最高爆率：乙(50.0%)、丁(50.0%)、甲(25.0%)"));
  EXPECT_TRUE(has_line(r.lines, "■ m（7 条掉落）"));
  // Only lines that cannot drop: no ranking line.
  const DiagnoseReport none = smart_diagnose({drop_file("n", "1/0 坏\n")});
  for (const auto& line : none.lines) EXPECT_EQ(line.find("最高爆率"), std::string::npos);
}

// Each row is checked twice on the same text: first the report and its can_repair flag, then the
// counts and lines after repair_file. The two sides differ on purpose. For 2/1 金条 5 the flag stays
// false, yet the repair cuts the count to 1, leaves the odds at 2/1 and reports one adjusted line.
TEST(Diagnose, BadOddsBigCertainDropsAndTheRepairButton) {
  struct Case {
    const char* text;
    bool can_repair;
    const char* report_line;  // "" when none is expected
    int64_t fixed, adjusted;
    std::vector<std::string> after;
  };
  const Case cases[] = {
      // 0/100 is not a bad line for the report (den > 0), but the repair fixes it.
      {"0/100 金币\n", false, "", 1, 0, {"1/100 金币"}},
      {"1/0 金币\n", true, "    ✗ 异常概率行 1 条（分母为 0）", 1, 0, {"1/100 金币"}},
      // Only a big certain drop: reported, repaired, but not a reason for the button.
      {"1/1 强效太阳水 10\n", false, "    ⚠ 必掉且数量大：强效太阳水 ×10", 0, 1, {"1/1 强效太阳水 1"}},
      {"2/1 金条 5\n", false, "    ⚠ 必掉且数量大：金条 ×5", 0, 1, {"2/1 金条 1"}},
      // A pile of gold or ingots is one drop of that amount (real stock lines
      // such as `1/1 金币 4000`): neither reported nor cut down to 1.
      {"1/1 金币 4000\n", false, "", 0, 0, {"1/1 金币 4000"}},
      {"1/1 元宝 10\n", false, "", 0, 0, {"1/1 元宝 10"}},
      {"1/1 绑定元宝 50\n", false, "", 0, 0, {"1/1 绑定元宝 50"}},
      {"1/1 金币 4\n", false, "", 0, 0, {"1/1 金币 4"}},
      {"1/1 金币 x\n", false, "", 0, 0, {"1/1 金币 x"}},
  };
  for (const auto& c : cases) {
    // The file list is built anew for each row because repair_file changes the lines in place. The
    // report has to be taken first, or it would describe the repaired text.
    std::vector<DropFile> files{drop_file("a", c.text)};
    DiagnoseReport r = smart_diagnose(files);
    EXPECT_EQ(r.can_repair(), c.can_repair) << c.text;
    if (*c.report_line) {
      EXPECT_TRUE(has_line(r.lines, c.report_line)) << c.text;
    } else {
      // An empty report_line asks for more than one missing sentence: no line of the whole report
      // may carry either warning mark.
      for (const auto& l : r.lines) {
        EXPECT_TRUE(l.find("⚠") == std::string::npos && l.find("✗") == std::string::npos) << c.text << l;
      }
    }
    RepairCounts rc = repair_file(files[0]);
    EXPECT_EQ(rc.fixed, c.fixed) << c.text;
    EXPECT_EQ(rc.adjusted, c.adjusted) << c.text;
    EXPECT_EQ(drop_texts(files[0]), c.after) << c.text;
  }
}

// The scope of a duplicate is one group, or the lines outside the groups. 裁决之杖 appears in both
// groups and once outside them without being a duplicate, while 龙纹剑 appears twice in the second
// group with different odds and is one.
TEST(Diagnose, DuplicatesArePerGroupAndIdenticalRepeatsAreNotFaults) {
  const std::string text =
      "1/8 强效太阳水\n1/8 强效太阳水\n"  // identical repeats: two chances, not a fault
      "#CHILD 1/3 RANDOM\n(\n1/1 裁决之杖\n1/1 骨玉权杖\n)\n"
      "#CHILD\t1/470 RANDOM [N1<1000,6,@掉落触发检测]\n(\n1/1 裁决之杖\n1/2 龙纹剑\n1/3 龙纹剑\n)\n"
      "1/50 裁决之杖\n";  // the same item outside the groups: another drop
  std::vector<DropFile> files{drop_file("a", text)};
  EXPECT_EQ(smart_snapshot(files).dups, 1);  // only 龙纹剑 inside the second group
  DiagnoseReport r = smart_diagnose(files);
  EXPECT_EQ(r.dup_files, 1);
  EXPECT_TRUE(has_line(r.lines, "    ⚠ 重复掉落：龙纹剑（1/2、1/3）"));
  // The colon in the search text matters: the summary line also contains 重复掉落, but without a colon
  // after it, and must not be counted here.
  EXPECT_EQ(std::count_if(r.lines.begin(), r.lines.end(), [](auto& l) { return l.find("重复掉落：") != l.npos; }), 1);

  RepairCounts c = repair_file(files[0]);
  EXPECT_EQ(c.merged, 1);
  std::vector<std::string> all;
  for (const auto& l : files[0].lines) all.push_back(l.to_line());
  // All lines are compared, not just the drops, so a repair that lost a bracket, moved a group or
  // rewrote the tab in the second header would fail. The only change is that 1/3 龙纹剑 is gone,
  // since 1/2 has the better odds.
  EXPECT_EQ(all, (std::vector<std::string>{"1/8 强效太阳水", "1/8 强效太阳水", "#CHILD 1/3 RANDOM", "(", "1/1 裁决之杖",
                                           "1/1 骨玉权杖", ")", "#CHILD\t1/470 RANDOM [N1<1000,6,@掉落触发检测]", "(",
                                           "1/1 裁决之杖", "1/2 龙纹剑", ")", "1/50 裁决之杖"}));
}

// The two identical 1/10 lines stand for two chances, so the repair must not reduce the item to a
// single line. Three lines become two, both with the best odds and its amount, 1/5 and 2. As
// identical repeats they are no longer a duplicate, and merged is 1.
TEST(Diagnose, RepeatsOfTheKeptLineFollowItAndEmptyFilesAreCounted) {
  std::vector<DropFile> files{drop_file("a", "1/10 金币\n1/10 金币\n1/5 金币 2\n"), drop_file("空", "; 无掉落\n")};
  DiagnoseReport r = smart_diagnose(files);
  EXPECT_EQ(r.empty_files, 1);
  // A file without drops gets no section of its own in the report; it shows up only in the count
  // of empty files.
  EXPECT_FALSE(has_line(r.lines, "■ 空（0 条掉落）"));
  RepairCounts c = repair_file(files[0]);
  EXPECT_EQ(c.merged, 1);
  EXPECT_EQ(drop_texts(files[0]), (std::vector<std::string>{"1/5 金币 2", "1/5 金币 2"}));
  EXPECT_EQ(smart_snapshot(files).dups, 0);
}

// The rows passed in are indexes into f.lines, not into the drops, so they may point at comments.
// The 1/0 line counts towards the total of 4 but not towards the 3 lines with valid odds.
TEST(Report, LinesOfTheShownDrops) {
  DropFile f = drop_file("祖玛卫士", "1/100 金币\n3/200 屠龙 2\n1/0 坏\n; c\n1/1 太阳水\n");
  std::vector<size_t> rows;
  for (size_t i = 0; i < f.lines.size(); ++i) rows.push_back(i);
  std::vector<std::string> lines;
  ASSERT_TRUE(odds_report(f, rows, lines).ok);
  EXPECT_EQ(lines[0], "【爆率分析报告】祖玛卫士");
  EXPECT_EQ(lines[1], std::string(52, '='));
  EXPECT_EQ(lines[2], "掉落总数：4 条");
  EXPECT_EQ(lines[3], "有效概率行：3 条");
  EXPECT_EQ(lines[4], "最高爆率：太阳水  1/1（100.0000%）");
  EXPECT_EQ(lines[5], "最低爆率：金币  1/100（1.000000%）");
  EXPECT_EQ(lines[6], "必掉物品：1 件");
  // The bound is strict: 金币 at 1/100 is exactly 1% and so is not counted as low.
  EXPECT_EQ(lines[9], "低爆率(<1%)：0 件");
  EXPECT_EQ(lines[11], "--- 全部掉落明细（按概率排序）---");
  // Details run from the highest odds down, so 屠龙 at 1.5% comes before 金币 at 1% although the file
  // has them the other way round. A line without a count is shown as ×1.
  EXPECT_EQ(lines[13], "  屠龙                     3/200     1.5000%  ×2  [终极装备]");
  EXPECT_EQ(lines[14], "  金币                     1/100     1.0000%  ×1  [货币类]");

  // The filter's rows only; no drop line among them is a warning.
  EXPECT_TRUE(odds_report(f, {1}, lines).ok);
  EXPECT_EQ(lines[3], "有效概率行：1 条");
  // Row 3 is the comment line, so the selection is not empty but holds no drop, and that is enough
  // to refuse the report.
  Result none = odds_report(f, {3}, lines);
  EXPECT_FALSE(none.ok);
  EXPECT_EQ(none.message, "当前没有掉落数据");
}

// Bars are scaled so that the largest band gets 30 blocks: 9 of 9 gives 30, and 3 of 9 gives 10.
// With a largest band of 0 the bar is empty, so that case must not divide by the maximum.
TEST(Analysis, HistogramBarsAndPanelTexts) {
  EXPECT_EQ(histogram_line("高 10-100%", 9, 9), "高 10-100%        9  " + [] {
    std::string s;
    for (int i = 0; i < 30; ++i) s += "█";
    return s;
  }());
  std::string ten;
  for (int i = 0; i < 10; ++i) ten += "█";
  EXPECT_EQ(histogram_line("中 1-10%", 3, 9), "中 1-10%          3  " + ten);
  EXPECT_EQ(histogram_line("稀有 <0.01%", 0, 0), "稀有 <0.01%        0  ");

  std::vector<DropFile> none{drop_file("空", "; x\n")};
  AnalysisView v = analyze_files(none);
  EXPECT_EQ(v.score, 75);
  EXPECT_EQ(v.risk_line, "通胀风险：低");
  // The six probability bands are listed even when there are no drops, followed by the line with
  // the average.
  EXPECT_EQ(v.histogram.size(), 7u);
  EXPECT_EQ(v.histogram.back(), "平均概率：0.0000%  共 0 条掉落");
  EXPECT_TRUE(v.monsters.empty());
  EXPECT_EQ(v.advice, std::vector<std::string>{"1. 经济结构健康，各档次产出比例合理，可保持当前配置"});

  std::vector<DropFile> files;
  // Odds fall with i, from 1/2 for 怪0 down to 1/41, so the first file leads both rankings. Forty
  // files are more than either list shows: 15 monsters and 10 items.
  for (int i = 0; i < 40; ++i) files.push_back(drop_file("怪" + std::to_string(i), "1/" + std::to_string(i + 2) + " 物品" + std::to_string(i) + "\n"));
  v = analyze_files(files);
  EXPECT_EQ(v.monsters.size(), 15u);
  EXPECT_EQ(v.items.size(), 10u);
  EXPECT_EQ(v.monsters[0][0], "怪0");
  EXPECT_EQ(v.monsters[0][3], "50.00%");
  EXPECT_EQ(v.items[0], (std::array<std::string, 3>{"物品0", "普通物品", "0.50"}));
}

// Runs the adjustment on a single file with a single line and returns the denominator. The results
// can be read as odds because the cases keep a numerator of 1; getting the old denominator back
// means the line was left as it was.
int64_t den_after(const AdvancedConfig& cfg, const std::string& monster, const std::string& line) {
  std::vector<DropFile> files{drop_file(monster, line + "\n")};
  advanced_apply(files, {0}, cfg);
  return files[0].lines[0].den();
}

TEST(AdvancedAdjust, FactorsLimitsAndLinesLeftAlone) {
  AdvancedConfig defaults;
  // 祖玛卫士 is a normal monster: mid ×1.5, consumables and normal items ×2,
  // currency and ultimate items unchanged.
  std::vector<DropFile> files{drop_file("祖玛卫士", "1/300 祖玛头盔\n1/100 太阳水\n1/100 布衣\n1/100 金币\n1/300 屠龙\n")};
  auto [changed, total] = advanced_apply(files, {0}, defaults);
  EXPECT_EQ(changed, 3);
  EXPECT_EQ(total, 5);
  EXPECT_EQ(drop_texts(files[0]),
            (std::vector<std::string>{"1/200 祖玛头盔", "1/50 太阳水", "1/50 布衣", "1/100 金币", "1/300 屠龙"}));

  AdvancedConfig boss = defaults;
  // The factor for the kind of monster multiplies the factor for the tier of the item: 300 / (1.5
  // × 2) = 100.
  boss.kind[0] = 2;
  EXPECT_EQ(den_after(boss, "沃玛教主", "1/300 祖玛头盔"), 100);  // ×1.5 × 2

  AdvancedConfig upper = defaults;
  upper.max_pct = 30;
  EXPECT_EQ(den_after(upper, "祖玛卫士", "1/4 布衣"), 3);  // 1/2 is over 30%: 1/⌊100/30⌋
  upper.max_pct = 0;  // off
  EXPECT_EQ(den_after(upper, "祖玛卫士", "1/4 布衣"), 2);

  AdvancedConfig lower = defaults;
  lower.tier[4] = 0.5;
  EXPECT_EQ(den_after(lower, "祖玛卫士", "1/100000 布衣"), 100000);  // 1/200000 is under 0.001%

  // den 0 has no band and cannot be scaled; a product that is not finite,
  // or a limit whose denominator would pass nine digits, changes nothing.
  EXPECT_EQ(den_after(defaults, "祖玛卫士", "1/0 布衣"), 0);
  // Both factors are finite on their own, and only their product overflows to infinity. The check
  // therefore has to look at the product, not at the fields one by one.
  AdvancedConfig huge = defaults;
  huge.tier[4] = 1e308;
  huge.kind[2] = 1e308;
  EXPECT_EQ(den_after(huge, "祖玛卫士", "1/100 布衣"), 100);
  AdvancedConfig tiny = defaults;
  // The tiny factor pushes the odds below the lower limit, so the limit would apply. But 1e-9%
  // means a denominator of 100 / 1e-9 = 1e11, which has twelve digits, and the line keeps its
  // 1/100.
  tiny.min_pct = 1e-9;
  tiny.tier[4] = 1e-12;
  EXPECT_EQ(den_after(tiny, "祖玛卫士", "1/100 布衣"), 100);

  // Text that is no number gives the fallback, but a typed 0 must stay 0 and not turn into the
  // fallback, because 0 switches a limit off. Full-width digits are read like plain ones.
  EXPECT_EQ(field_value("abc", 100), 100);
  EXPECT_EQ(field_value("0", 100), 0);
  EXPECT_EQ(field_value("１.５", 1), 1.5);
}

// The preview has to agree with what the adjustment would do: 1/300 × 1.5 is 1/200, and 金币 keeps
// its factor of 1, so one line of two changes, 50%. With no files chosen the text is empty, not a
// report with zeros.
TEST(AdvancedAdjust, PreviewCountsAndExamples) {
  std::vector<DropFile> files{drop_file("祖玛卫士", "1/300 祖玛头盔\n1/100 金币\n")};
  std::string p = advanced_preview(files, {0}, AdvancedConfig{});
  EXPECT_NE(p.find("预览范围：1 个文件，共 2 条掉落\n"), std::string::npos) << p;
  EXPECT_NE(p.find("预计调整：1 条（50.0%）\n"), std::string::npos);
  EXPECT_NE(p.find("  祖玛卫士         祖玛头盔       1/300 → 1/200  (×1.50)\n"), std::string::npos) << p;
  AdvancedConfig ones;
  ones.tier = {1, 1, 1, 1, 1};
  EXPECT_NE(advanced_preview(files, {0}, ones).find("  （当前配置下没有需要调整的掉落）"), std::string::npos);
  EXPECT_EQ(advanced_preview(files, {}, ones), "");
}

TEST(SchemeStore, SaveReplaceDeleteAndNames) {
  TempDir d;
  SchemeStore s(d.path() / "custom_schemes.json");
  ASSERT_TRUE(s.load().ok);  // missing: empty
  ASSERT_TRUE(s.save(" 我的方案 ", {1, 2, 1.5, 2, 2}, "2024-05-01 13:07").ok);
  ASSERT_TRUE(s.save("另一个", {1, 1, 1, 1, 3}).ok);
  // Names are trimmed before they are stored, so this replaces the first scheme, which was saved
  // with spaces around its name. That is why four saves leave three custom schemes.
  Result again = s.save("我的方案", {3, 3, 3, 3, 3});
  EXPECT_EQ(again.message, "方案「我的方案」已保存");
  Result preset_named = s.save("高爆服", {9, 9, 9, 9, 9});
  ASSERT_TRUE(preset_named.ok);

  SchemeStore reread(d.path() / "custom_schemes.json");
  ASSERT_TRUE(reread.load().ok);
  auto list = reread.list();
  ASSERT_EQ(list.size(), SCHEMES.size() + 3);
  EXPECT_EQ(list[0].label(), "[内置] " + SCHEMES[0].name);
  EXPECT_EQ(list[SCHEMES.size()].label(), "[自定义] 我的方案");  // replaced in place
  EXPECT_EQ(list[SCHEMES.size()].scheme.mult[0], 3);
  EXPECT_EQ(list[SCHEMES.size() + 1].scheme.name, "另一个");
  EXPECT_EQ(reread.find("高爆服")->mult[0], find_scheme("高爆服")->mult[0]);  // a preset wins the name
  // The prefix reaches a custom scheme that a preset of the same name hides from a plain lookup.
  EXPECT_EQ(reread.find("custom:高爆服")->mult[0], 9);
  EXPECT_EQ(reread.find("另一个")->mult[4], 3);
  EXPECT_FALSE(reread.find("没有这个"));

  Json doc = load_json((d.path() / "custom_schemes.json").string(), Json());
  EXPECT_EQ(doc["我的方案"]["desc"], "自定义方案");
  EXPECT_EQ(doc["另一个"]["created"].get<std::string>().size(), 16u);
  EXPECT_EQ(dump_json(doc["我的方案"]["mult"], -1), R"({"currency":3.0,"ultimate":3.0,"mid":3.0,"consumable":3.0,"normal":3.0})");

  EXPECT_EQ(reread.remove("平衡服（推荐）").message, "内置方案不可删除");
  EXPECT_EQ(reread.remove("我的方案").message, "方案「我的方案」已删除");
  reread.remove("另一个");
  // Removal looks at the name differently from find: here the custom scheme goes although a preset
  // has the same name, while a name that belongs only to a preset is refused. With the last one
  // removed the file stays, as an empty object.
  reread.remove("高爆服");  // the custom one of that name
  EXPECT_EQ(file_bytes((d.path() / "custom_schemes.json").string()), "{}");
}

// The three texts fail in different ways: valid JSON that is not an object, JSON that is cut off,
// and no JSON. After the failed load the store still works with the presets alone, and the next
// save must keep the old bytes under another name and say so in its message.
TEST(SchemeStore, UnreadableFilesAreMovedAsideNeverOverwritten) {
  const std::pair<std::string, std::string> bad[] = {{"array", "[1, 2]"}, {"broken", "{\"a\": "}, {"text", "hello"}};
  for (const auto& [what, bytes] : bad) {
    TempDir d;
    const std::string path = d.file("custom_schemes.json");
    write_bytes(path, bytes);
    SchemeStore s(path);
    Result r = s.load();
    EXPECT_FALSE(r.ok) << what;
    EXPECT_EQ(r.severity, Severity::Warning);
    EXPECT_EQ(s.list().size(), SCHEMES.size());
    Result saved = s.save("新方案", {1, 1, 1, 1, 2});
    ASSERT_TRUE(saved.ok) << what << saved.message;
    EXPECT_NE(saved.message.find(".broken-"), std::string::npos) << saved.message;
    bool kept = false;
    // The end of the new name is not fixed, so the file is found by its prefix and then compared
    // byte for byte with what was there before.
    for (const auto& name : test::names_in(d.path())) {
      if (name.starts_with("custom_schemes.json.broken-")) kept = file_bytes(d.file(name)) == bytes;
    }
    EXPECT_TRUE(kept) << what;
  }
  // A factor that is not a number reads as 1.0; a member that is not an object is no scheme.
  TempDir d;
  write_bytes(d.file("c.json"), R"({"x": {"mult": {"currency": "abc", "mid": 2}}, "y": 3, "z": {}})");
  SchemeStore s(d.file("c.json"));
  ASSERT_TRUE(s.load().ok);
  auto list = s.list();
  ASSERT_EQ(list.size(), SCHEMES.size() + 2);
  // The factors are in the order currency, ultimate, mid, consumable, normal, so the 2 for mid
  // lands at index 2. The absent factors read as 1 too, just like the unreadable one, and z with
  // no mult at all is still a scheme.
  EXPECT_EQ(list[SCHEMES.size()].scheme.mult, (std::array<double, 5>{1, 1, 2, 1, 1}));
  EXPECT_EQ(list[SCHEMES.size() + 1].scheme.mult, (std::array<double, 5>{1, 1, 1, 1, 1}));
}

TEST(SchemeStore, AFailedWriteIsAnError) {
  // A folder in the document's place cannot be written over (even by root).
  TempDir d;
  std::filesystem::create_directories(d.path() / "custom_schemes.json" / "x");
  SchemeStore s(d.path() / "custom_schemes.json");
  s.load();
  Result r = s.save("a", {1, 1, 1, 1, 1});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.severity, Severity::Error);
  EXPECT_EQ(std::string(r.title()), "错误");
}

TEST(Backups, ListRestoreAndPreRestore) {
  TempDir d;
  const std::string target = d.file("祖玛卫士.txt");
  write_bytes(target, "1/10 金币\r\n");
  write_bytes(target + ".bak", "1/99 金币\r\n");
  write_bytes(d.file("other.TXT.BAK"), "x");
  std::filesystem::create_directory(d.path() / "dir.bak");  // not a file: not listed
  DropSession s;
  ASSERT_TRUE(s.load_dir(d.path().string()).ok);
  // The ending is matched without regard to case, and a backup is listed even when its original is
  // not there, as with other.TXT.BAK.
  auto list = s.backups();
  ASSERT_EQ(list.size(), 2u);
  for (const auto& b : list) EXPECT_NE(b.label.find("]  "), std::string::npos);
  EXPECT_TRUE(std::any_of(list.begin(), list.end(), [](auto& b) { return b.label.ends_with("]  祖玛卫士.txt"); }));

  Result r = s.restore(target + ".bak");
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.message, "已还原 " + target);
  EXPECT_EQ(r.status, "已还原：祖玛卫士.txt（当前状态已备份为 .pre_restore）");
  EXPECT_EQ(file_bytes(target), "1/99 金币\r\n");
  EXPECT_EQ(file_bytes(target + ".pre_restore"), "1/10 金币\r\n");
  EXPECT_EQ(s.files()[0].lines[0].den(), 99);  // the loaded file was read again
  // Twice in a row: .pre_restore holds the state after the first restore.
  write_bytes(target + ".bak", "1/7 金币\r\n");
  // The second restore overwrites .pre_restore, so only one step back is kept: the 1/10 state from
  // before the first restore is gone.
  ASSERT_TRUE(s.restore(target + ".bak").ok);
  EXPECT_EQ(file_bytes(target + ".pre_restore"), "1/99 金币\r\n");
  EXPECT_EQ(file_bytes(target), "1/7 金币\r\n");

  // The target is gone: an error, nothing created.
  std::filesystem::remove(target);
  // The names are taken after the removal, so the comparison also proves that the refused restore
  // left no .pre_restore behind.
  auto before = test::names_in(d.path());
  Result gone = s.restore(target + ".bak");
  EXPECT_FALSE(gone.ok);
  EXPECT_EQ(gone.severity, Severity::Error);
  EXPECT_EQ(gone.message, "原文件不存在：" + target);
  EXPECT_EQ(test::names_in(d.path()), before);
}

TEST(Backups, ListedByWhenTheyWereMadeAllOfThem) {
  // A backup keeps its original's modification time, so that time says
  // nothing of when the backup was made: the list orders by the time the
  // backup itself came into being (its status change), and lists every one.
  TempDir d;
  for (int i = 0; i < 250; ++i) {
    const std::string name = d.file("m" + std::to_string(i) + ".txt");
    write_bytes(name, "1/10 金币\r\n");
    write_bytes(name + ".bak", "1/10 金币\r\n");
  }
  write_bytes(d.file("old.txt"), "1/10 金币\r\n");
  write_bytes(d.file("new.txt"), "1/10 金币\r\n");
  // old.txt.bak is made first but carries a late modification time; new.txt.bak
  // is made last and carries an early one.
  write_bytes(d.file("old.txt.bak"), "x");
  const timespec late[2] = {{1900000000, 0}, {1900000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, d.file("old.txt.bak").c_str(), late, 0), 0);
  // Setting the times of a file also updates its status change time, so the pause must lie between
  // the call for old.txt.bak and everything done to new.txt.bak. Without it both could get the
  // same timestamp, and their order would be open.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  write_bytes(d.file("new.txt.bak"), "x");
  const timespec early[2] = {{946684800, 0}, {946684800, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, d.file("new.txt.bak").c_str(), early, 0), 0);

  DropSession s;
  ASSERT_TRUE(s.load_dir(d.path().string()).ok);
  auto list = s.backups();
  ASSERT_EQ(list.size(), 252u);  // no cap
  EXPECT_EQ(list.front().path, d.file("new.txt.bak"));
  auto pos = [&](const std::string& p) {
    return std::find_if(list.begin(), list.end(), [&](auto& b) { return b.path == p; }) - list.begin();
  };
  EXPECT_LT(pos(d.file("new.txt.bak")), pos(d.file("old.txt.bak")));
  EXPECT_FALSE(list.front().label.starts_with("[2000-"));  // not the copied time
  for (size_t i = 1; i < list.size(); ++i) EXPECT_GE(list[i - 1].made_ns, list[i].made_ns);
}

TEST(Backups, OnlyTheExactPathIsReadAgain) {
  TempDir d;
  write_bytes(d.file("a.txt"), "1/10 金币\r\n");
  write_bytes(d.file("A.txt"), "1/20 金币\r\n");
  write_bytes(d.file("a.txt.bak"), "1/30 金币\r\n");
  DropSession s;
  ASSERT_TRUE(s.load_dir(d.path().string()).ok);
  // This needs a file system that tells a.txt from A.txt; otherwise the second write would replace
  // the first and one file would be loaded.
  ASSERT_EQ(s.files().size(), 2u);
  // Both files get an edit that exists only in memory. The restore reads a.txt again, which drops
  // its edit and gives 30, while A.txt must keep its unsaved 5.
  for (size_t i = 0; i < s.files().size(); ++i) s.edit_file(i).lines[0].set_odds(1, 5);
  ASSERT_TRUE(s.restore(d.file("a.txt.bak")).ok);
  for (const auto& f : s.files()) {
    EXPECT_EQ(f.lines[0].den(), f.path() == d.file("a.txt") ? 30 : 5) << f.path();
  }
}

TEST(SessionTools, RepairUndoAndSchemesTakeTheirSnapshots) {
  TempDir d;
  write_bytes(d.file("祖玛卫士.txt"), encode_gbk("1/100 金币 1\r\n1/50 金币 2\r\n1/50 金币 3\r\n1/0 布衣\r\n"));
  write_bytes(d.file("b.txt"), encode_gbk("1/100 祖玛头盔\r\n"));
  DropSession s;
  ASSERT_TRUE(s.load_dir(d.path().string()).ok);
  EXPECT_EQ(s.snapshot().dups, 1);
  RepairCounts c;
  Result r = s.auto_fix(c);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.status, "一键修复完成：合并2 / 修复1 / 调整0");
  EXPECT_EQ(s.undo().stack().back().desc, "一键修复");
  EXPECT_EQ(s.snapshot().dups, 0);
  EXPECT_TRUE(s.any_dirty());
  ASSERT_TRUE(s.undo_last().ok);
  // The undo brings back all four lines, the two merged ones included. It also shows that 祖玛卫士.txt
  // is at index 1, and so b.txt at index 0.
  EXPECT_EQ(s.files()[1].lines.size(), 4u);

  Result loaded = s.load_scheme(*find_scheme("还原为 1 倍"));
  // No line changes, but the snapshot is still taken, so each loaded scheme is one step on the
  // undo stack whatever its effect.
  EXPECT_EQ(loaded.count, 0);
  EXPECT_EQ(s.undo().stack().back().desc, "加载方案：还原为 1 倍");
  Result tuned = s.tune_scheme({2, read_real("abc").value_or(1.0), 1.0005, 1, 0.5});
  EXPECT_EQ(s.undo().stack().back().desc, "方案微调");
  // Three 金币 lines ×2; 祖玛头盔 (mid) ×1.0005 stays, and 1/0 布衣 cannot be scaled.
  EXPECT_EQ(tuned.status, "微调已应用：3/5 条掉落已调整");
  AdvancedConfig cfg;
  s.select(0);
  // Only the selected b.txt is adjusted, hence a total of 1 and not 5. Its 祖玛头盔 is a mid item and
  // gets the default factor of 1.5.
  Result adv = s.advanced_adjust(cfg, true);
  EXPECT_EQ(s.undo().stack().back().desc, "高级智能调整");
  EXPECT_EQ(adv.status, "高级智能调整完成：1/1 条掉落已更新");
}

}  // namespace
}  // namespace lzk
