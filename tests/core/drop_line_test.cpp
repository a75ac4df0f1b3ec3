/*
 * Checks how one line of text becomes a DropLine and goes back to text. The table of cases runs
 * through parse_line, which picks the kind and splits a drop line into odds, item, count and
 * extra; to_line then joins those fields with single spaces and plain digits. The tests after it
 * cover the running section, the raw text, the percentage with its rarity band, and setters that
 * leave the other fields alone.
 */
#include "core/drop_line.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lzk {
namespace {

// One input line and what it must give. For a line that is not a drop, num and den are 0, the
// three texts are empty and rebuilt equals line, because only drop lines are put together from
// fields.
struct ParseCase {
  const char* line;
  LineKind kind;
  int64_t num, den;
  const char* item;
  const char* count;
  const char* extra;
  const char* rebuilt;  // to_line()
};

// gtest finds this overload by argument type and prints the input text as the parameter instead of
// dumping the struct's bytes.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.line; }

class ParseLineTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseLineTest, ClassifiesAndRebuilds) {
  const ParseCase& c = GetParam();
  DropLine l = parse_line(c.line);
  EXPECT_EQ(l.kind(), c.kind) << c.line;
  EXPECT_EQ(l.num(), c.num);
  EXPECT_EQ(l.den(), c.den);
  EXPECT_EQ(l.item(), c.item);
  EXPECT_EQ(l.count(), c.count);
  EXPECT_EQ(l.extra(), c.extra);
  EXPECT_EQ(l.to_line(), c.rebuilt);
  // A rebuilt drop line parses back to the same fields.
  if (l.is_drop()) {
    // The rebuilt text is parsed here, not the original: 1:50 comes back as 1/50 and must still
    // give the same odds and item.
    DropLine again = parse_line(l.to_line());
    EXPECT_EQ(again.kind(), LineKind::Drop);
    EXPECT_EQ(again.num(), l.num());
    EXPECT_EQ(again.item(), l.item());
    EXPECT_EQ(again.extra(), l.extra());
  }
}

// A drop needs one to nine digits on each side of the slash or colon, then white space and an
// item. The digits are counted, not the value: 000000001 has nine and reads as 1, while 0000000001
// has ten and makes the line Other. Zero on either side is still a drop.
INSTANTIATE_TEST_SUITE_P(
    Lines, ParseLineTest,
    testing::Values(
        ParseCase{"1/100 金币", LineKind::Drop, 1, 100, "金币", "", "", "1/100 金币"},
        ParseCase{"1:50 屠龙 1", LineKind::Drop, 1, 50, "屠龙", "1", "", "1/50 屠龙 1"},
        // full-width colon and full-width spaces between all fields
        ParseCase{"1\u3000：\u300050\u3000屠龙\u30001", LineKind::Drop, 1, 50, "屠龙", "1", "", "1/50 屠龙 1"},
        ParseCase{"2/1000 祝福油 3 绑定  备注", LineKind::Drop, 2, 1000, "祝福油", "3", "绑定  备注",
                  "2/1000 祝福油 3 绑定  备注"},
        ParseCase{"01/0100 金币", LineKind::Drop, 1, 100, "金币", "", "", "1/100 金币"},
        ParseCase{"１/１００ 金币", LineKind::Drop, 1, 100, "金币", "", "", "1/100 金币"},
        ParseCase{"  1 / 100\t金币   5  ", LineKind::Drop, 1, 100, "金币", "5", "", "1/100 金币 5"},
        ParseCase{"999999/999999 x", LineKind::Drop, 999999, 999999, "x", "", "", "999999/999999 x"},
        ParseCase{"0/100 金币", LineKind::Drop, 0, 100, "金币", "", "", "0/100 金币"},
        ParseCase{"1/0 金币", LineKind::Drop, 1, 0, "金币", "", "", "1/0 金币"},
        ParseCase{"1/100金币", LineKind::Other, 0, 0, "", "", "", "1/100金币"},
        // Up to nine digits on either side (real files hold 1/10000000).
        ParseCase{"1/1000000 金币", LineKind::Drop, 1, 1000000, "金币", "", "", "1/1000000 金币"},
        ParseCase{"1000000/1 金币", LineKind::Drop, 1000000, 1, "金币", "", "", "1000000/1 金币"},
        ParseCase{"1/10000000 屠龙 1", LineKind::Drop, 1, 10000000, "屠龙", "1", "", "1/10000000 屠龙 1"},
        ParseCase{"999999999/999999999 x", LineKind::Drop, 999999999, 999999999, "x", "", "", "999999999/999999999 x"},
        ParseCase{"000000001/000000010 x", LineKind::Drop, 1, 10, "x", "", "", "1/10 x"},
        ParseCase{"1/1000000000 金币", LineKind::Other, 0, 0, "", "", "", "1/1000000000 金币"},
        ParseCase{"1000000000/1 金币", LineKind::Other, 0, 0, "", "", "", "1000000000/1 金币"},
        ParseCase{"0000000001/1 金币", LineKind::Other, 0, 0, "", "", "", "0000000001/1 金币"},
        ParseCase{"金币 1/100", LineKind::Other, 0, 0, "", "", "", "金币 1/100"},
        ParseCase{"1/100", LineKind::Other, 0, 0, "", "", "", "1/100"},
        ParseCase{"1/100   ", LineKind::Other, 0, 0, "", "", "", "1/100   "},
        ParseCase{"1-100 金币", LineKind::Other, 0, 0, "", "", "", "1-100 金币"},
        ParseCase{"  ; 1/100 金币", LineKind::Comment, 0, 0, "", "", "", "  ; 1/100 金币"},
        ParseCase{"**说明", LineKind::Comment, 0, 0, "", "", "", "**说明"},
        ParseCase{"// x", LineKind::Comment, 0, 0, "", "", "", "// x"},
        ParseCase{"#1/100 金币", LineKind::Comment, 0, 0, "", "", "", "#1/100 金币"},
        ParseCase{"*1/100 金币", LineKind::Other, 0, 0, "", "", "", "*1/100 金币"},
        ParseCase{"\u3000\t ", LineKind::Blank, 0, 0, "", "", "", "\u3000\t "},
        ParseCase{"", LineKind::Blank, 0, 0, "", "", "", ""},
        ParseCase{"[]", LineKind::Other, 0, 0, "", "", "", "[]"},
        ParseCase{"[a]b", LineKind::Other, 0, 0, "", "", "", "[a]b"},
        ParseCase{"[a]]", LineKind::Other, 0, 0, "", "", "", "[a]]"},
        // Long fields: bytes that could start white space but do not (©, あ,
        // U+0800, a control byte) stay in the item; the white space after
        // them (NBSP, U+3000 right after eight bytes, U+2028) ends it.
        ParseCase{"1/10 ©あいうえお屠龙刀\u00A0x", LineKind::Drop, 1, 10, "©あいうえお屠龙刀", "x", "",
                  "1/10 ©あいうえお屠龙刀 x"},
        ParseCase{"1/10 abcdefghij\u00A0countvalue", LineKind::Drop, 1, 10, "abcdefghij", "countvalue", "",
                  "1/10 abcdefghij countvalue"},
        ParseCase{"1/10 abcdefgh\u3000extra", LineKind::Drop, 1, 10, "abcdefgh", "extra", "", "1/10 abcdefgh extra"},
        ParseCase{"1/10 长名字长名字\u2028x y", LineKind::Drop, 1, 10, "长名字长名字", "x", "y", "1/10 长名字长名字 x y"},
        ParseCase{"1/10 ab\u0800cdefghijk\x01lmnop 2", LineKind::Drop, 1, 10, "ab\u0800cdefghijk\x01lmnop", "2", "",
                  "1/10 ab\u0800cdefghijk\x01lmnop 2"},
        // ASCII and full-width digits mixed in one number; still nine at most.
        ParseCase{"1２/1０0 x", LineKind::Drop, 12, 100, "x", "", "", "12/100 x"},
        ParseCase{"１2３/10 x", LineKind::Drop, 123, 10, "x", "", "", "123/10 x"},
        ParseCase{"１234567890/1 x", LineKind::Other, 0, 0, "", "", "", "１234567890/1 x"},
        ParseCase{"1234567８9０/1 x", LineKind::Other, 0, 0, "", "", "", "1234567８9０/1 x"}));

TEST(ParseLine, SectionNamesAndRunningSection) {
  // The second argument is the section in force before this line. A section line replaces it with
  // its own name, trimmed inside the brackets; a drop line takes it over unchanged.
  DropLine s = parse_line("  [ BOSS掉落 ]  ", "旧");
  EXPECT_EQ(s.kind(), LineKind::Section);
  EXPECT_EQ(s.section(), "BOSS掉落");
  DropLine d = parse_line("1/2 金币", "BOSS掉落");
  EXPECT_EQ(d.section(), "BOSS掉落");
  // The section line keeps its raw text, trailing spaces included.
  EXPECT_EQ(s.to_line(), "  [ BOSS掉落 ]  ");
}

TEST(ParseLine, StripsOnlyTrailingLineBreaks) {
  DropLine l = parse_line("abc \r\n");
  EXPECT_EQ(l.raw(), "abc ");
  DropLine v = parse_line("1/100 金币\v");  // a vertical tab stays in the raw text
  EXPECT_EQ(v.raw(), "1/100 金币\v");
  EXPECT_EQ(v.kind(), LineKind::Drop);
  // to_line() is built from the fields, and the vertical tab belongs to none of them.
  EXPECT_EQ(v.to_line(), "1/100 金币");
}

TEST(DropLineTest, PercentAndBands) {
  struct Case {
    int64_t num, den;
    const char* band;
  };
  // The pairs sit around the band edges. 1/10 is 10% and still 高, while 1/11 is about 9.09% and 中;
  // 1/100 (1%) is still 中 and 1/1000 (0.1%) still 低. A zero numerator falls in the lowest band,
  // and a zero denominator gives 特殊 because there is no ratio to rank.
  for (const Case& c : {Case{1, 1, "必掉"}, Case{2, 1, "必掉"}, Case{1, 10, "高"}, Case{1, 11, "中"},
                        Case{1, 100, "中"}, Case{1, 101, "低"}, Case{1, 1000, "低"}, Case{1, 1001, "极低"},
                        Case{0, 100, "极低"}, Case{1, 0, "特殊"}}) {
    DropLine l(LineKind::Drop, c.num, c.den, "x");
    EXPECT_EQ(l.describe(), c.band) << c.num << "/" << c.den;
  }
  // A zero numerator has a percentage, 0, but a zero denominator or another kind of line has none,
  // so the result must be tested before it is dereferenced.
  EXPECT_DOUBLE_EQ(*DropLine(LineKind::Drop, 0, 100, "x").percent(), 0.0);
  EXPECT_FALSE(DropLine(LineKind::Drop, 1, 0, "x").percent());
  EXPECT_FALSE(DropLine(LineKind::Other, 1, 100, "x").percent());
  EXPECT_EQ(DropLine(LineKind::Comment, 1, 100).describe(), "特殊");
}

TEST(DropLineTest, SettersKeepOtherFields) {
  DropLine l = parse_line("1/100 金币 2 绑定", "S");
  l.set_item("元宝");
  EXPECT_EQ(l.count(), "2");
  EXPECT_EQ(l.extra(), "绑定");
  // raw() remains the text that was read; edits show only in to_line().
  EXPECT_EQ(l.raw(), "1/100 金币 2 绑定");
  l.set_count("");
  l.set_extra("一个很长的备注文本，超过小字符串的长度");
  l.set_odds(3, 7);
  EXPECT_EQ(l.to_line(), "3/7 元宝 一个很长的备注文本，超过小字符串的长度");
  // The copy has its own texts, so changing its item must not reach the original. The section is
  // copied too, though to_line() does not show it.
  DropLine copy = l;
  copy.set_item("改");
  EXPECT_EQ(l.item(), "元宝");
  EXPECT_EQ(copy.section(), "S");
  EXPECT_EQ(DropLine(LineKind::Drop, 1, 100, "金币", "2").to_line(), "1/100 金币 2");
}

}  // namespace
}  // namespace lzk
