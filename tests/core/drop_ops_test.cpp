/*
 * Checks the operations that change drop lines in bulk (multipliers, keyword adjustment, schemes,
 * row edits) and the item suggestions. A typical test builds a DropFile from text, hands the lines
 * from drops() to an operation and compares the file's rebuilt lines with the expected ones, since
 * the operation works on the file's own lines. Typed denominators above nine digits are refused
 * with a message, while computed ones are clamped, so that parse_line can read the result back.
 */
#include "core/drop_ops.h"

#include <gtest/gtest.h>

#include "core/test_util.h"

namespace lzk {
namespace {

DropFile make(const std::string& name, const std::string& text) { return test::drop_file(name, text); }

// Rebuilds each line from its fields, so edits show up here, which raw() would not reveal.
std::vector<std::string> texts(const DropFile& f) {
  std::vector<std::string> out;
  for (const auto& l : f.lines) out.push_back(l.to_line());
  return out;
}

// The text has as few digits as the value needs but at least one decimal, and no exponent: 2 gives
// 2.0 and 1e-5 gives 0.00001.
TEST(FormatFactor, ShortestWithOneDecimal) {
  const std::pair<double, const char*> cases[] = {{2, "2.0"},   {0.5, "0.5"}, {1.05, "1.05"}, {0.25, "0.25"},
                                                  {0.1, "0.1"}, {100, "100.0"}, {1.5, "1.5"},  {0.05, "0.05"},
                                                  {12, "12.0"}, {1e-5, "0.00001"}};
  for (auto [v, text] : cases) EXPECT_EQ(format_factor(v), text) << v;
}

TEST(Multiplier, ReadsOrSaysWhy) {
  double m = 0;
  EXPECT_TRUE(read_multiplier(" 2 ", m).ok);
  EXPECT_EQ(m, 2);
  // nan and inf are refused as not being numbers, although common number parsers accept them; a
  // decimal comma is refused too.
  for (const char* bad : {"abc", "", "nan", "inf", "1,5"}) {
    Result r = read_multiplier(bad, m);
    EXPECT_FALSE(r.ok) << bad;
    EXPECT_EQ(r.message, "倍率必须是数字，如 2 / 0.5") << bad;
  }
  for (const char* bad : {"0", "-1"}) EXPECT_EQ(read_multiplier(bad, m).message, "倍率必须大于 0");
  // ×1 changes nothing; quick ×0.1 on 7/100 and 1/3.
  DropFile f = make("a", "7/100 a\n1/3 b\n");
  EXPECT_EQ(scale_lines(f.drops(), 1.0), 0);
  // The return value counts changed lines. ×0.1 makes the denominator ten times larger and keeps
  // the numerator: 7/100 becomes 7/1000.
  EXPECT_EQ(scale_lines(f.drops(), 0.1), 2);
  EXPECT_EQ(texts(f), (std::vector<std::string>{"7/1000 a", "1/30 b"}));
}

TEST(KeywordAdjust, MultAndFixedArithmetic) {
  struct Case {
    const char* line;
    KeywordMode mode;
    double value;
    const char* after;
  };
  // Mult divides the denominator by the value, rounds halves to even and keeps the numerator: 1/5
  // ×2 gives 2.5, so 1/2, and 1/3 ×2 gives 1.5, also 1/2. The result never drops below 1, and a
  // factor of 0 or less changes nothing. Fixed sets the numerator to 1 and cuts off decimals, so
  // 100.7 gives 1/100.
  const Case cases[] = {
      {"1/100 x", KeywordMode::Mult, 2, "1/50 x"},     {"3/100 x", KeywordMode::Mult, 2, "3/50 x"},
      {"1/5 x", KeywordMode::Mult, 2, "1/2 x"},        {"1/3 x", KeywordMode::Mult, 2, "1/2 x"},
      {"1/1 x", KeywordMode::Mult, 2, "1/1 x"},        {"1/100 x", KeywordMode::Mult, 0.5, "1/200 x"},
      {"1/100 x", KeywordMode::Mult, 0.3, "1/333 x"},  {"1/100 x", KeywordMode::Mult, 0, "1/100 x"},
      {"1/100 x", KeywordMode::Mult, -2, "1/100 x"},   {"5/100 x", KeywordMode::Fixed, 100.7, "1/100 x"},
      {"5/100 x", KeywordMode::Fixed, 0, "1/1 x"},     {"5/100 x", KeywordMode::Fixed, -3, "1/1 x"},
      {"1/7 x", KeywordMode::Mult, 2, "1/4 x"},  // 3.5 rounds to the even 4
      // Results are kept within nine digits.
      {"1/1000 x", KeywordMode::Mult, 1e-7, "1/999999999 x"},
      {"1/999999999 x", KeywordMode::Mult, 0.5, "1/999999999 x"},
      {"5/100 x", KeywordMode::Fixed, 2e9, "1/999999999 x"},
      {"5/100 x", KeywordMode::Fixed, 999999999.9, "1/999999999 x"},
  };
  for (const auto& c : cases) {
    DropLine l = parse_line(c.line);
    keyword_adjust_line(l, c.mode, c.value);
    EXPECT_EQ(l.to_line(), c.after) << c.line << " " << c.value;
  }
  EXPECT_EQ(keyword_action(KeywordMode::Mult, 0.5), "降低");
  EXPECT_EQ(keyword_action(KeywordMode::Mult, 1), "提高");
  // The label cuts off decimals and keeps the nine-digit ceiling in the same way as the
  // adjustment, so it announces 1/100 for 100.7.
  EXPECT_EQ(keyword_action(KeywordMode::Fixed, 100.7), "固定为1/100");
  EXPECT_EQ(keyword_action(KeywordMode::Fixed, 0), "固定为1/0");
  EXPECT_EQ(keyword_action(KeywordMode::Fixed, -3), "固定为1/-3");
  EXPECT_EQ(keyword_action(KeywordMode::Fixed, 5e12), "固定为1/999999999");
}

TEST(KeywordAdjust, MatchesEveryFileAndPreviews) {
  std::vector<DropFile> files = {make("a", "1/10 圣战戒指\n; 1/10 圣战\n1/5 屠龙\n"), make("b", "1/9 铁剑\n"),
                                 make("c", "1/8 圣战头盔\n1/8 圣战项链\n")};
  // The keyword is trimmed and compared with item names of drop lines only, so the commented 圣战
  // line is not a match. Matches come in file order, each with the index of its file.
  auto m = keyword_matches(files, " 圣战 ");
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0].file, 0u);
  EXPECT_EQ(m[2].file, 2u);
  EXPECT_EQ(keyword_preview(files, "圣战"), "关键词「圣战」匹配：2个文件 / 3条掉落\n\n  a.txt：1条\n  c.txt：2条");
  EXPECT_EQ(keyword_preview(files, "无"), "未找到物品名包含「无」的掉落记录");
  EXPECT_EQ(keyword_preview(files, "  "), "");
  std::vector<DropFile> many;
  // The preview lists 30 files by name, f0 to f29, and sums up the other three of the 33 in one
  // closing line.
  for (int i = 0; i < 33; ++i) many.push_back(make("f" + std::to_string(i), "1/2 圣战\n"));
  std::string p = keyword_preview(many, "圣战");
  EXPECT_NE(p.find("  f29.txt：1条\n  ...还有3个文件"), std::string::npos) << p;
  EXPECT_EQ(p.find("f30.txt"), std::string::npos);
}

TEST(Schemes, ScopesPreviewAndIdentity) {
  std::vector<DropFile> files = {make("祖玛卫士", "1/100 铁剑\n"), make("沃玛卫士", "1/100 铁剑\n"),
                                 make("祖玛教主", "1/100 金币\n1/0 x\n")};
  EXPECT_EQ(scheme_targets(files, 1, "current", ""), std::vector<size_t>{1});
  EXPECT_TRUE(scheme_targets(files, std::nullopt, "current", "").empty());
  EXPECT_EQ(scheme_targets(files, 0, "all", "").size(), 3u);
  EXPECT_EQ(scheme_targets(files, 0, "match", " 祖玛 "), (std::vector<size_t>{0, 2}));
  // An empty match text selects no file, so a scheme cannot reach the whole set by accident.
  EXPECT_TRUE(scheme_targets(files, 0, "match", "").empty());
  EXPECT_EQ(scheme_preview("高爆服"), "  货币类   ×2.0\n  消耗品   ×5.0\n  普通物品 ×5.0\n  中档装备 ×8.0\n  终极装备 ×6.0");
  // An unknown scheme name falls back to the preview of the recommended one.
  EXPECT_EQ(scheme_preview("不存在"), scheme_preview("平衡服（推荐）"));
  auto [same, total] = apply_scheme_files(files, {0, 1, 2}, *find_scheme("还原为 1 倍"));
  EXPECT_EQ(same, 0);
  EXPECT_EQ(total, 4);
  // The total counts every drop line in the chosen files, three here, but 1/0 x has no odds to
  // scale and is not counted as adjusted. 铁剑 gets ×5 (100 to 20) and 金币 ×2 (100 to 50); file 1 was
  // not chosen and stays as it was.
  auto [adj, tot] = apply_scheme_files(files, {0, 2}, *find_scheme("高爆服"));
  EXPECT_EQ(adj, 2);
  EXPECT_EQ(tot, 3);
  EXPECT_EQ(files[0].lines[0].to_line(), "1/20 铁剑");
  EXPECT_EQ(files[1].lines[0].to_line(), "1/100 铁剑");
  EXPECT_EQ(files[2].lines[0].to_line(), "1/50 金币");
}

TEST(RowOps, EditStopsAtABadDenominator) {
  DropFile f = make("a", "1/10 a 1\n1/20 b 2\n");
  auto lines = f.drops();
  // Lines are edited one after the other, the name before the denominator. The bad denominator
  // therefore stops the edit with the first line renamed, its count still 1, and the second line
  // untouched.
  Result r = apply_edit(lines, " 新 ", "abc", "9");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, "概率分母必须是正整数");
  EXPECT_EQ(texts(f), (std::vector<std::string>{"1/10 新 1", "1/20 b 2"}));
  // An empty name leaves the items alone, and -5 leaves the odds alone without an error; only the
  // count is applied.
  Result ok = apply_edit(f.drops(), "", "-5", "3");
  EXPECT_TRUE(ok.ok);
  EXPECT_EQ(ok.message, "已应用修改到 2 条掉落");
  EXPECT_EQ(texts(f), (std::vector<std::string>{"1/10 新 3", "1/20 b 3"}));
  EXPECT_EQ(apply_edit({}, "x", "", "").message, "请先在表格中选中要修改的行");
}

// The fields of a drop line are blank-separated: a name with any kind of
// space would be saved as a name and a count. Refused before anything changes.
TEST(RowOps, ItemNamesWithBlanksAreRefused) {
  for (const char* name : {"屠龙 刀", "屠龙\t刀", "屠龙\u3000刀", "屠龙\u00A0刀"}) {
    SCOPED_TRACE(name);
    DropFile f = make("a", "1/10 a 1\n");
    Result e = apply_edit(f.drops(), name, "20", "");
    EXPECT_FALSE(e.ok);
    EXPECT_EQ(e.severity, Severity::Error);
    EXPECT_EQ(e.message, "物品名不能包含空格");
    EXPECT_EQ(texts(f), (std::vector<std::string>{"1/10 a 1"}));
    Result a = add_drop(f, name, "100", "1");
    EXPECT_EQ(a.message, "物品名不能包含空格");
    EXPECT_EQ(f.lines.size(), 1u);
  }
  // Blanks around the name are trimmed, as before.
  DropFile f = make("a", "1/10 a 1\n");
  EXPECT_TRUE(apply_edit(f.drops(), " 屠龙刀 ", "", "").ok);
  EXPECT_EQ(texts(f), (std::vector<std::string>{"1/10 屠龙刀 1"}));
}

TEST(RowOps, TypedDenominatorsStopAtNineDigits) {
  DropFile f = make("a", "1/10 a 1\n1/20 b 2\n");
  // Unlike text that is no number, a denominator that is too large is caught before the first line
  // changes, so not even the new name is applied.
  Result r = apply_edit(f.drops(), "新", "1000000000", "9");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.severity, Severity::Error);
  EXPECT_EQ(r.message, "概率分母不能超过 999999999");
  EXPECT_EQ(texts(f), (std::vector<std::string>{"1/10 a 1", "1/20 b 2"}));  // nothing changed
  EXPECT_TRUE(apply_edit(f.drops(), "", "999999999", "").ok);
  EXPECT_EQ(texts(f), (std::vector<std::string>{"1/999999999 a 1", "1/999999999 b 2"}));

  Result a = add_drop(f, "x", "1000000000", "1");
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.message, "分母不能超过 999999999");
  EXPECT_EQ(f.lines.size(), 2u);
  EXPECT_TRUE(add_drop(f, "x", "999999999", "1").ok);
  EXPECT_EQ(f.lines.back().to_line(), "1/999999999 x 1");

  // Quick odds keep the ceiling too.
  EXPECT_EQ(set_odds(f.drops(), 5000000000), 3);
  EXPECT_EQ(f.lines[0].to_line(), "1/999999999 a 1");
}

TEST(RowOps, DeleteDuplicateAddAndRoundOdds) {
  DropFile f = make("a", "1/1 r1\n; c1\n1/2 r2\n1/3 r3\n; c2\n1/4 r4\n1/5 r5\n");
  auto d = f.drops();
  // Positions in d count drop lines only, so d[2] is r3, although comment c1 comes before it in
  // the file.
  EXPECT_EQ(delete_lines(f, {d[0], d[2]}), 2);
  EXPECT_EQ(texts(f), (std::vector<std::string>{"; c1", "1/2 r2", "; c2", "1/4 r4", "1/5 r5"}));

  DropFile g = make("g", "1/1 r1\n1/2 r2\n; c\n1/3 r3\n1/4 r4\n1/5 r5\n");
  auto rows = g.drops();
  // Both copies go together right after the first chosen line, r2, instead of each after its own
  // original.
  EXPECT_EQ(duplicate_lines(g, {rows[1], rows[4]}), 2);
  EXPECT_EQ(texts(g),
            (std::vector<std::string>{"1/1 r1", "1/2 r2", "1/5 r5", "1/2 r2", "; c", "1/3 r3", "1/4 r4", "1/5 r5"}));

  DropFile s = make("s", "[BOSS]\n1/2 x\n");
  // The name is trimmed and an empty count is stored as 1.
  Result a = add_drop(s, " 屠龙 ", "100", "");
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.message, "已新增掉落：屠龙  1/100 ×1（终极装备）");
  EXPECT_EQ(s.lines.back().to_line(), "1/100 屠龙 1");
  EXPECT_EQ(s.lines.back().section(), "");
  EXPECT_EQ(add_drop(s, "  ", "100", "1").message, "物品名不能为空");
  EXPECT_EQ(add_drop(s, "x", "0", "1").message, "分母必须是正整数");
  EXPECT_EQ(add_drop(s, "x", "abc", "1").message, "分母必须是正整数");

  EXPECT_EQ(set_odds(s.drops(), 500), 2);
  EXPECT_EQ(s.lines[1].to_line(), "1/500 x");
}

TEST(Suggestions, PrefixFirstAtMostEight) {
  std::vector<DropFile> files = {make("a", "1/2 黄金手镯\n1/2 金币\n1/3 金币\n1/2 金条\n; 1/2 金砖\n"),
                                 make("b", "1/2 纯金\n1/2 金刚石\n1/2 金a\n1/2 金b\n1/2 金c\n1/2 金d\n1/2 金e\n")};
  // Eight different names start with 金, with 金币 counted once, and they fill the list; 黄金手镯 and 纯金,
  // which only contain it, get no place.
  auto s = suggest_items(files, "金");
  ASSERT_EQ(s.size(), 8u);
  EXPECT_EQ(s[0], "金a");  // character-code order within the prefix group
  EXPECT_NE(std::find(s.begin(), s.end(), "金币"), s.end());
  auto short_list = suggest_items({make("a", "1/2 黄金手镯\n1/2 金币\n")}, "金");
  EXPECT_EQ(short_list, (std::vector<std::string>{"金币", "黄金手镯"}));
  EXPECT_TRUE(suggest_items(files, "  ").empty());
  EXPECT_TRUE(suggest_items(files, "金砖").empty());  // only drop lines count
}

}  // namespace
}  // namespace lzk
