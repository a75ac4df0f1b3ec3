#include "core/drop_stats.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "core/drop_dir.h"
#include "core/monitems_fixture.h"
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

TEST(Economy, AmountItemsCountAsOneDropAPile) {
  struct Case {
    const char* text;
    double output, gold, ingot;
  };
  const Case cases[] = {
      {"1/4 金币 100\n", 0.25, 25, 0},
      {"1/4 金币\n", 0.25, 0.25, 0},             // no amount: a pile of one
      {"1/2 元宝 10\n1/5 绑定元宝 20\n", 0.7, 0, 9},
      {"1/2 万年雪霜 2\n", 1, 0, 0},             // an item count multiplies
      {"1/2 金条 3\n", 1.5, 0, 0},               // a currency tier item, not an amount
  };
  for (const auto& c : cases) {
    EconomyReport r = analyze_economy({make("m", c.text)});
    EXPECT_DOUBLE_EQ(r.total_output, c.output) << c.text;
    EXPECT_DOUBLE_EQ(r.gold_amount, c.gold) << c.text;
    EXPECT_DOUBLE_EQ(r.ingot_amount, c.ingot) << c.text;
    auto ranking = monster_drop_ranking({make("m", c.text)});
    ASSERT_EQ(ranking.size(), 1u);
    EXPECT_DOUBLE_EQ(ranking[0].expected_output, c.output) << c.text;
  }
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

// The figures of one file: read once from its bytes, and from the loaded file.
void expect_same_summary(const std::string& bytes, const std::string& what) {
  DropFile f("/m/x.txt");
  f.load_bytes(bytes);
  DashboardCounts want_counts, got_counts;
  FileEconomy want, got;
  summarize_file(f, want_counts, want);
  summarize_bytes(bytes, got_counts, got);
  EXPECT_EQ(got_counts.files, want_counts.files) << what;
  EXPECT_EQ(got_counts.lines, want_counts.lines) << what;
  EXPECT_EQ(got_counts.drops, want_counts.drops) << what;
  EXPECT_EQ(got_counts.dups, want_counts.dups) << what;
  EXPECT_EQ(got_counts.bad, want_counts.bad) << what;
  EXPECT_EQ(got_counts.empty, want_counts.empty) << what;
  EXPECT_EQ(got.drops, want.drops) << what;
  ASSERT_EQ(got.sums.size(), want.sums.size()) << what;
  for (size_t i = 0; i < got.sums.size(); ++i) {
    EXPECT_EQ(got.item(got.sums[i]), want.item(want.sums[i])) << what;
    EXPECT_EQ(got.sums[i].output, want.sums[i].output) << what;  // same operations in the same order
    EXPECT_EQ(got.sums[i].hash, want.sums[i].hash) << what;
  }
}

TEST(SummaryFromBytes, SameFiguresAsTheLoadedFile) {
  const std::string cases[] = {
      "",
      "\r\n\n\r",
      // GBK, CRLF: sections, a duplicate, a comment, a count
      "; \xD7\xE6\xC2\xEA\r\n[BOSS]\r\n1/100 \xBD\xF0\xB1\xD2 2\r\n1/50 \xBD\xF0\xB1\xD2\r\n1/0 x\r\n",
      // groups: a closed one, a repeated member, one without "(" and one never closed
      "#CHILD 1/3 RANDOM\n(\n1/1 a\n1/1 a\n1/2 b\n)\n1/1 a\n#child 2/1\n1/5 c\n#CHILD 1/2\n(\n1/1 d\n\n",
      // UTF-8 with a byte-order mark, full-width digits, colon and ideographic space
      "\xEF\xBB\xBF\xEF\xBC\x91/\xEF\xBC\x92\xE3\x80\x80\xE7\x89\xA9 3\n1\xEF\xBC\x9A" "5 y\n",
      // UTF-8 that GBK cannot read (an emoji), lone CR line ends, no final end
      "1/5 \xE5\xB1\xA0\xF0\x9F\x98\x80\r2/1 z 3 extra text\r1/3 z",
      // GB18030 four-byte character
      "1/2 \x81\x30\x81\x30\r\n",
      // bytes only Latin-1 reads: NBSP and NEL are text there, not space
      "1/2\xA0x\n1/3 \x85y\x85 2\n\xFF\xFE\n",
      // NUL bytes, a huge count, a ten-digit numerator, negative and sign counts
      std::string("1/2 a\0b\n", 8) + "1/3 a 99999999999999999999\n1234567890/1 b\n1/4 c -3\n1/4 c +3\n",
  };
  for (const auto& c : cases) expect_same_summary(c, "case: " + c);
  // Texts past the size whose lines are read one by one instead of kept:
  // groups, sections, every line end, a last line without one.
  const std::string block =
      "[a]\r\n#CHILD 1/3 RANDOM\r\n(\r\n1/1 \xBD\xF0\xB1\xD2\r\n1/2 b 2\r\n)\r1/1 \xBD\xF0\xB1\xD2\n1/0 c\n"
      "other\n#child 2/1\n1/5 d\n\n";
  for (const std::string& tail : {std::string(), std::string("1/9 e")}) {
    std::string big;
    for (int i = 0; big.size() < (700u << 10); ++i) big += block + "1/" + std::to_string(i % 97 + 1) + " x" + std::to_string(i % 500) + "\r\n";
    expect_same_summary(big + tail, "large text");
  }
}

TEST(SummaryFromBytes, SameFiguresOnRealFilesAndTheirMutations) {
  namespace fs = std::filesystem;
  const fs::path root = fs::path(LZK_REALDATA) / "monitems";
  std::vector<std::string> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_regular_file() && it->path().extension() != ".md") files.push_back(it->path().string());
  }
  if (files.empty()) GTEST_SKIP() << "no real drop files under " << root;
  std::mt19937 rng(20261215);
  const char bytes[] = {' ', '\t', '/', ':', '(', ')', '#', ';', '[', ']', '\r', '\n', '1', '0', '\xA1', '\xA3'};
  for (const auto& path : files) {
    const std::string original = test::file_bytes(path);
    expect_same_summary(original, path);
    // The same file with a few bytes changed: other kinds, broken groups, other codecs.
    for (int round = 0; round < 3 && !original.empty(); ++round) {
      std::string m = original;
      for (int k = 0; k < 4; ++k) m[rng() % m.size()] = bytes[rng() % sizeof bytes];
      expect_same_summary(m, path + " (changed)");
    }
  }
}

TEST(FolderSummary, SameAsLoadingEveryFileInOrder) {
  test::TempDir d;
  test::make_monitems(d);
  // More files than one thread takes, and one past the size read at once.
  for (int i = 0; i < 30; ++i) {
    test::write_bytes(d.file("m" + std::to_string(100 + i) + ".txt"),
                      "1/" + std::to_string(i + 2) + " 金币 " + std::to_string(i) + "\n1/7 物品" + std::to_string(i % 7) +
                          "\n1/9 屠龙\n");
  }
  std::string big;
  for (int i = 0; big.size() < (600u << 10); ++i) big += "1/" + std::to_string(i % 50 + 1) + " 物品" + std::to_string(i % 300) + "\r\n";
  test::write_bytes(d.file("m200.txt"), big);
  DirListing listing = list_drop_files(d.path().string());
  ASSERT_TRUE(listing.ok);
  std::vector<std::string> paths = listing.paths;
  // A file that is gone by the time it is read, and one in another folder.
  paths.insert(paths.begin() + 5, d.file("gone.txt"));
  test::TempDir other;
  test::write_bytes(other.file("o.txt"), "1/3 金币\n");
  paths.push_back(other.file("o.txt"));

  std::vector<LoadFailure> load_failures;
  std::vector<DropFile> files = load_drop_files(paths, load_failures);
  const DashboardCounts want = smart_snapshot(files);
  const EconomyReport want_eco = analyze_economy(files);
  for (int run = 0; run < 3; ++run) {
    FolderSummary got = summarize_drop_files(paths);
    EXPECT_EQ(got.counts.files, want.files);
    EXPECT_EQ(got.counts.lines, want.lines);
    EXPECT_EQ(got.counts.drops, want.drops);
    EXPECT_EQ(got.counts.dups, want.dups);
    EXPECT_EQ(got.counts.bad, want.bad);
    EXPECT_EQ(got.counts.empty, want.empty);
    EXPECT_EQ(got.economy.total_items, want_eco.total_items);
    EXPECT_EQ(got.economy.total_drops, want_eco.total_drops);
    EXPECT_EQ(got.economy.total_output, want_eco.total_output);
    EXPECT_EQ(got.economy.gold_amount, want_eco.gold_amount);
    EXPECT_EQ(got.economy.ingot_amount, want_eco.ingot_amount);
    EXPECT_EQ(got.economy.top_output, want_eco.top_output);  // same sums in the same order
    EXPECT_EQ(got.economy.bottom_output, want_eco.bottom_output);
    EXPECT_EQ(got.economy.recommendations, want_eco.recommendations);
    ASSERT_EQ(got.failures.size(), 1u);
    EXPECT_EQ(got.failures[0].path, d.file("gone.txt"));
    EXPECT_EQ(got.failures[0].error, load_failures.at(0).error);
  }
  EXPECT_EQ(want.files, static_cast<int64_t>(paths.size()) - 1);
  EXPECT_GT(want_eco.gold_amount, 0);
}

}  // namespace
}  // namespace lzk
