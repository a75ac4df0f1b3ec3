/*
 * Pins the odds arithmetic and the name-based classification that bulk scaling rests on. Literal
 * fractions go through scale_drop first, followed by a sweep up to its nine-digit ceiling and
 * inputs that would overflow 64 bits. Item and monster names are then checked against fixed tiers,
 * kinds and scores. The scheme test joins the parts: apply_scheme picks a factor by the item's
 * tier and rewrites the odds in a DropFile filled from memory. The tests share no changing state,
 * so they can run in any order.
 */
#include "core/rates.h"

#include <gtest/gtest.h>

#include <limits>

#include "core/bulk_scale.h"
#include "base/json_io.h"
#include "core/drop_line.h"

namespace lzk {
namespace {

struct ScaleCase {
  int64_t num, den;
  double mult;
  int64_t rnum, rden;
};

// A factor above 1 multiplies the numerator and one below 1 divides the denominator, with five
// decimals kept before reducing. 1/3 x 1.1 is 110000/300000 = 11/30, while 1/3 x 0.7 is 100000
// over 3/0.7 x 100000, rounded to 428571. A zero numerator comes out as 1; a zero or negative
// denominator or factor leaves the odds as they were, and so does factor 1, which does not even
// reduce 2/100.
TEST(ScaleDrop, WorkedResults) {
  const ScaleCase cases[] = {
      {1, 1000, 2, 1, 500},          {1, 1000, 0.5, 1, 2000},       {1, 100, 1.5, 3, 200},
      {1, 100, 2.5, 1, 40},          {1, 100, 2.05, 41, 2000},      {1, 3, 1.1, 11, 30},
      {3, 7, 1.3, 39, 70},           {5, 10, 0.25, 1, 8},           {7, 100, 0.1, 7, 1000},
      {1, 100, 0.3, 100000, 33333333}, {1, 3, 0.7, 100000, 428571}, {2, 100, 1, 2, 100},
      {2, 100, 3, 3, 50},            {0, 100, 2, 1, 100},           {1, 0, 2, 1, 0},
      {1, 100, 0, 1, 100},           {1, 100, -2, 1, 100},          {999999, 1, 12, 11999988, 1},
      {0, 100, 0.5, 1, 200},         {1, 2, 1.7999999999999998, 9, 10},
      {1, -5, 2, 1, -5},             {7, 100, 0.1, 7, 1000},        {1, 3, 1.0 / 3.0, 1, 9},
      // Terms stay within nine digits: a smaller power of ten where the usual
      // scale would give a longer term, down to 1; beyond that no change.
      {1, 5000, 0.3, 10000, 166666667},       {1, 50000, 0.3, 1000, 166666667},
      {1, 10000000, 0.3, 10, 333333333},      {7, 100000000, 0.7, 7, 142857143},
      {123456789, 1000, 0.3, 41152263, 1111}, {99999999, 7, 1.15, 114999999, 7},
      {999999999, 1, 2, 999999999, 1},        {1, 999999999, 0.5, 1, 999999999},
      {999999999, 999999999, 1.5, 999999999, 999999999},
  };
  for (const auto& c : cases) {
    auto [n, d] = scale_drop(c.num, c.den, c.mult);
    EXPECT_EQ(n, c.rnum) << c.num << "/" << c.den << " x " << c.mult;
    EXPECT_EQ(d, c.rden) << c.num << "/" << c.den << " x " << c.mult;
  }
}

TEST(ScaleDrop, ResultsFitNineDigits) {
  // Inputs within the ceiling give results within it (scaled, or left as they were).
  const double mults[] = {0.3, 0.7, 0.01, 0.0003, 1.15, 3.3, 12, 250.5, 1.0 / 3.0};
  const int64_t terms[] = {1, 3, 7, 999, 5000, 99999, 1000000, 10000000, 123456789, 999999999};
  for (int64_t num : terms) {
    for (int64_t den : terms) {
      for (double m : mults) {
        auto [n, d] = scale_drop(num, den, m);
        EXPECT_TRUE(n >= 1 && n <= MAX_ODDS && d >= 1 && d <= MAX_ODDS) << num << "/" << den << " x " << m << " -> " << n << "/" << d;
      }
    }
  }
}

// 100000/428571 holds 3/0.7 rounded to 4.28571, so multiplying by 1/0.7 starts from an inexact
// value and misses 1/3. Scaling by the reciprocal is therefore no substitute for restoring saved
// lines.
TEST(ScaleDrop, InverseNeedNotRestore) {
  auto [n, d] = scale_drop(1, 3, 0.7);
  auto back = scale_drop(n, d, 1 / 0.7);
  EXPECT_TRUE(back != std::make_pair(int64_t{1}, int64_t{3}));
}

TEST(ScaleDrop, LargestTermsDoNotOverflow) {
  // Six-digit terms with factor 100 and the largest scale stay exact in 64 bits.
  auto [n, d] = scale_drop(999999, 999999, 100.00001);
  // 999999 x 10000001 is about 1e13, far below the 64-bit limit of about 9.2e18, so both terms
  // must stay positive.
  EXPECT_GT(n, 0);
  EXPECT_GT(d, 0);
  auto [n2, d2] = scale_drop(999999, 999998, 0.0100001);
  EXPECT_GT(n2, 0);
  EXPECT_GT(d2, 0);
  // Terms that would no longer fit are left as they were instead of wrapping.
  const int64_t big = std::numeric_limits<int64_t>::max() / 4;
  // big is about 2.3e18, so multiplying by 1000.5 or dividing by 0.0003 passes the 64-bit limit
  // even before a power of ten is applied.
  EXPECT_EQ(scale_drop(big, 3, 1000.5), std::make_pair(big, int64_t{3}));
  EXPECT_EQ(scale_drop(1, big, 0.0003), std::make_pair(int64_t{1}, big));
  EXPECT_EQ(scale_drop(1, 100, std::numeric_limits<double>::infinity()), std::make_pair(int64_t{1}, int64_t{100}));
  // Every ordered comparison with NaN is false, so a check for a factor of zero or less does not
  // catch it by itself.
  EXPECT_EQ(scale_drop(1, 100, std::numeric_limits<double>::quiet_NaN()), std::make_pair(int64_t{1}, int64_t{100}));
}

// With one zero operand the other is returned, so reducing a fraction by the result divides by
// zero only if both terms are zero.
TEST(Gcd, Euclid) {
  EXPECT_EQ(gcd(12, 18), 6);
  EXPECT_EQ(gcd(7, 0), 7);
  EXPECT_EQ(gcd(0, 5), 5);
}

// A name that fits no tier, such as the empty one or the one with full-width letters, falls back
// to "normal".
TEST(ClassifyItem, TierOrderDecides) {
  const std::pair<const char*, const char*> cases[] = {
      {"随机传送卷", "ultimate"}, {"记忆项链", "ultimate"}, {"黄金条", "currency"}, {"金手镯", "mid"},
      {"铁剑", "normal"},        {"", "normal"},          {"太阳水", "consumable"}, {"绑定元宝", "currency"},
      {"屠龙刀", "ultimate"},    {"祖玛头盔", "mid"},     {"猪肉", "consumable"},   {"ＴＵ龙", "normal"},
  };
  for (auto [item, tier] : cases) EXPECT_EQ(classify_item(item), tier) << item;
  EXPECT_EQ(tier_name("consumable"), "消耗品");
  // The sizes pin the keyword tables: adding or removing an entry means changing these numbers as
  // well.
  EXPECT_EQ(TIER_CURRENCY.size(), 9u);
  EXPECT_EQ(TIER_ULTIMATE.size(), 35u);
  EXPECT_EQ(TIER_MID.size(), 29u);
  EXPECT_EQ(TIER_CONSUMABLE.size(), 26u);
}

// Kind and area are found independently: a boss can have an unknown area and still score 85. Here
// normal scores 30, elite 55, and a boss 85 or 100.
TEST(ClassifyMonster, KindAreaScore) {
  struct Case {
    const char* name;
    const char* kind;
    const char* area;
    int score;
  };
  for (const Case& c : {Case{"祖玛教主", "boss", "祖玛寺庙", 85}, Case{"赤月恶魔", "boss", "赤月峡谷", 100},
                        Case{"精英骷髅", "elite", "未知区域", 55}, Case{"白野猪", "normal", "猪洞", 30},
                        Case{"圣殿卫士", "boss", "未知区域", 85}, Case{"", "normal", "未知区域", 30},
                        Case{"火龙神", "boss", "火龙洞", 100}, Case{"雪域统领", "elite", "雪域", 55}}) {
    MonsterClass m = classify_monster(c.name);
    EXPECT_EQ(m.kind, c.kind) << c.name;
    EXPECT_EQ(m.area, c.area) << c.name;
    EXPECT_EQ(m.score, c.score) << c.name;
  }
  EXPECT_EQ(monster_type_name("elite"), "精英/统领");
}

// Fractions are cut toward zero (1.9 gives 1, -2.5 gives -2) and exponents are honoured. Text that
// is no finite decimal number, hexadecimal included, gives 0. The last case is a 3 between two
// ideographic spaces, which are trimmed too.
TEST(Num, FormFieldNumbers) {
  const std::pair<const char*, int64_t> cases[] = {
      {"12", 12}, {" 1.9 ", 1}, {"-2.5", -2}, {"abc", 0}, {"", 0}, {"1e3", 1000},
      {"inf", 0}, {"nan", 0},   {"+7", 7},    {"0x10", 0}, {"1.5e1", 15}, {"\u30003\u3000", 3},
  };
  for (auto [text, value] : cases) EXPECT_EQ(_num(text), value) << text;
}

TEST(Schemes, PresetsAndApplyByTier) {
  ASSERT_EQ(SCHEMES.size(), 6u);
  EXPECT_EQ(SCHEMES[0].name, "平衡服（推荐）");
  const Scheme* high = find_scheme("高爆服");
  ASSERT_TRUE(high);
  EXPECT_EQ(high->factor_for("ultimate"), 6.0);
  EXPECT_EQ(dump_json(high->to_json(), -1),
            R"({"name":"高爆服","desc":"高爆率，主打爽快打宝","mult":{"currency":2.0,"ultimate":6.0,"mid":8.0,"consumable":5.0,"normal":5.0}})");
  EXPECT_FALSE(find_scheme("不存在"));

  DropFile f("x.txt");
  f.load_text("1/1000 屠龙\n1/100 金币 5\n; 1/100 金币\n1/0 祖玛头盔\n2/100 铁剑\n");
  // Three lines change: x6 makes 6/1000 = 3/500, x2 makes 2/100 = 1/50 with the amount 5 kept, and
  // x5 makes 10/100 = 1/10. The comment and the zero denominator are not counted.
  EXPECT_EQ(apply_scheme(f, *high), 3);
  EXPECT_EQ(f.lines[0].to_line(), "3/500 屠龙");
  EXPECT_EQ(f.lines[1].to_line(), "1/50 金币 5");
  EXPECT_EQ(f.lines[2].to_line(), "; 1/100 金币");
  EXPECT_EQ(f.lines[3].to_line(), "1/0 祖玛头盔");  // den 0 is left alone
  EXPECT_EQ(f.lines[4].to_line(), "1/10 铁剑");
  // The ×1 scheme changes nothing, not even unreduced odds.
  DropFile g("y.txt");
  g.load_text("2/100 铁剑\n");
  EXPECT_EQ(apply_scheme(g, *find_scheme("还原为 1 倍")), 0);
  EXPECT_EQ(g.lines[0].to_line(), "2/100 铁剑");
  // scale_file applies one factor whatever the tier: 2/100 x 0.5 is 2/200, reduced to 1/100.
  EXPECT_EQ(scale_file(g, 0.5), 1);
  EXPECT_EQ(g.lines[0].to_line(), "1/100 铁剑");
}

}  // namespace
}  // namespace lzk
