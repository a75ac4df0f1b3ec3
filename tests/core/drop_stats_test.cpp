#include "core/drop_stats.h"

#include <gtest/gtest.h>

#include "core/test_util.h"

namespace lzk {
namespace {

DropFile make(const std::string& name, const std::string& text) { return test::drop_file(name, text); }

TEST(Economy, EmptySetIsHealthy) {
  for (const auto& files : {std::vector<DropFile>{}, std::vector<DropFile>{make("a", "; nothing\n")}}) {
    EconomyReport r = analyze_economy(files);
    EXPECT_EQ(r.balance_score, 75);
    EXPECT_EQ(r.inflation_risk, "低");
    EXPECT_EQ(r.total_items, 0);
    EXPECT_EQ(r.total_drops, 0);
    EXPECT_EQ(r.total_output, 0);
    EXPECT_TRUE(r.top_output.empty());
    EXPECT_TRUE(r.bottom_output.empty());
    EXPECT_EQ(r.recommendations, std::vector<std::string>{"经济结构健康，各档次产出比例合理，可保持当前配置"});
  }
}

TEST(Economy, CurrencyShareBranches) {
  struct Case {
    const char* text;
    int score;
    const char* risk;
    std::vector<std::string> advice;
  };
  const Case cases[] = {
      {"1/1 金币\n", 50, "高", {"货币类掉落占比 100%，存在严重通货膨胀风险，建议大幅降低金币/元宝掉落"}},
      // exactly 0.6: the middle branch
      {"3/5 金币\n2/5 铁剑\n", 65, "中", {"货币类掉落占比 60%，略高，建议适度控制货币产出"}},
      // exactly 0.4: no currency advice
      {"2/5 金币\n3/5 铁剑\n", 75, "低", {"经济结构健康，各档次产出比例合理，可保持当前配置"}},
      // ultimate share too low (0.1%) and too high (50%)
      {"1/1000 屠龙\n999/1000 铁剑\n", 65, "低", {"终极装备产出过低（0.100%），玩家可能长期无法获得成就感"}},
      {"1/2 屠龙\n1/2 铁剑\n", 60, "低", {"终极装备产出过高（50.00%），可能导致装备快速贬值"}},
      // all currency plus high ultimate: both advices, score 35
      {"7/10 金币\n3/10 屠龙\n", 35, "高",
       {"货币类掉落占比 70%，存在严重通货膨胀风险，建议大幅降低金币/元宝掉落",
        "终极装备产出过高（30.00%），可能导致装备快速贬值"}},
  };
  for (const auto& c : cases) {
    EconomyReport r = analyze_economy({make("m", c.text)});
    EXPECT_EQ(r.balance_score, c.score) << c.text;
    EXPECT_EQ(r.inflation_risk, c.risk) << c.text;
    EXPECT_EQ(r.recommendations, c.advice) << c.text;
  }
}

TEST(Economy, CountsOutputsAndOrders) {
  std::string a, b;
  // Eleven items with distinct outputs; the count field multiplies.
  for (int i = 1; i <= 11; ++i) a += "1/100 物品" + std::to_string(i) + " " + std::to_string(i) + "\n";
  b = "1/0 物品1\n1/100 物品1 x\n0/5 物品12\n";
  EconomyReport r = analyze_economy({make("a", a), make("b", b)});
  EXPECT_EQ(r.total_drops, 14);
  EXPECT_EQ(r.total_items, 12);
  ASSERT_EQ(r.top_output.size(), 10u);
  EXPECT_EQ(r.top_output[0].first, "物品11");
  EXPECT_DOUBLE_EQ(r.top_output[0].second, 0.11);
  // 物品1: 1/100 × 1 plus 1/100 × ("x" counts as 1) = 0.02, ties with 物品2 and comes first.
  ASSERT_EQ(r.bottom_output.size(), 10u);
  EXPECT_EQ(r.bottom_output.back().first, "物品12");
  EXPECT_EQ(r.bottom_output[8].first, "物品2");
  EXPECT_EQ(r.bottom_output[7].first, "物品1");
  EXPECT_DOUBLE_EQ(r.total_output, 0.67);
  // Exactly ten items: no bottom list.
  std::string ten;
  for (int i = 1; i <= 10; ++i) ten += "1/10 t" + std::to_string(i) + "\n";
  EXPECT_TRUE(analyze_economy({make("t", ten)}).bottom_output.empty());
}

TEST(CountValue, WholeNumbersOrOne) {
  EXPECT_EQ(count_value("3"), 3);
  EXPECT_EQ(count_value(""), 1);
  EXPECT_EQ(count_value("x"), 1);
  EXPECT_EQ(count_value("0"), 0);
  EXPECT_EQ(count_value("2.5"), 1);
}

TEST(Distribution, Bands) {
  Distribution d = analyze_distribution(
      {make("a", "1/1 a\n1/5 b\n1/50 c\n1/500 d\n1/5000 e\n1/50000 f\n0/100 g\n1/0 h\n; 1/1 x\n")});
  std::vector<int64_t> counts;
  for (auto& [label, n] : d.bands) counts.push_back(n);
  EXPECT_EQ(d.bands[0].first, "必掉 ≥100%");
  EXPECT_EQ(d.bands[5].first, "稀有 <0.01%");
  EXPECT_EQ(counts, (std::vector<int64_t>{1, 1, 1, 1, 1, 2}));
  EXPECT_EQ(d.percents.size(), 7u);
  EXPECT_DOUBLE_EQ(d.average, 17.4603);  // 122.222 / 7 = 17.460285…
  Distribution empty = analyze_distribution({});
  EXPECT_EQ(empty.bands.size(), 6u);
  EXPECT_EQ(empty.average, 0);
}

TEST(Ranking, ByExpectedOutputThenLoadOrder) {
  auto ranking = monster_drop_ranking({make("白野猪", "1/10 a\n"), make("空", "; none\n"),
                                       make("祖玛教主", "1/2 a 3\n1/0 b\n"), make("精英骷髅", "1/10 c\n")});
  ASSERT_EQ(ranking.size(), 3u);
  EXPECT_EQ(ranking[0].name, "祖玛教主");
  EXPECT_EQ(ranking[0].kind, "boss");
  EXPECT_EQ(ranking[0].drop_lines, 2);
  EXPECT_DOUBLE_EQ(ranking[0].avg_percent, 50);
  EXPECT_DOUBLE_EQ(ranking[0].expected_output, 1.5);
  EXPECT_EQ(ranking[0].score, 85);
  EXPECT_EQ(ranking[1].name, "白野猪");
  EXPECT_EQ(ranking[2].name, "精英骷髅");
}

TEST(Dashboard, CountsDupsBadEmpty) {
  DashboardCounts c = smart_snapshot({make("a", "1/2 金币\n1/3 金币\n1/4 金币\n1/0 屠龙\n乱码\n"),
                                      make("b", "1/2 金币\n"), make("c", "; none\n\n")});
  EXPECT_EQ(c.files, 3);
  EXPECT_EQ(c.drops, 5);
  EXPECT_EQ(c.dups, 1);   // 金币 three times in a, once in b
  EXPECT_EQ(c.bad, 2);    // 1/0 and the other line
  EXPECT_EQ(c.empty, 1);
  EXPECT_EQ(c.lines, 8);
}

TEST(RoundTo, HalvesToEvenOnTheBinaryValue) {
  EXPECT_DOUBLE_EQ(round_to(2.675, 2), 2.67);  // 2.675 is stored just below
  EXPECT_DOUBLE_EQ(round_to(0.125, 2), 0.12);
  EXPECT_DOUBLE_EQ(round_to(0.375, 2), 0.38);
}

}  // namespace
}  // namespace lzk
