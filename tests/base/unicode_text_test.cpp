#include "base/unicode_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lzk {
namespace {

struct SplitCase {
  const char* name;
  std::string text;
  std::vector<std::string> parts;
};

TEST(SplitLines, OnlyCrLfAndCrlfEndLines) {
  const SplitCase cases[] = {
      {"lf", "a\nb", {"a\n", "b"}},
      {"crlf and final cr", "a\r\nb\r", {"a\r\n", "b\r"}},
      {"lone cr", "a\rb", {"a\r", "b"}},
      {"lf then cr are two ends", "\n\r", {"\n", "\r"}},
      {"empty lines", "\r\n\r\n", {"\r\n", "\r\n"}},
      {"empty text", "", {}},
      // VT, FF, FS, GS, RS and US are line content.
      {"ascii separators", "a\vb\fc\x1c" "d\x1d" "e\x1e" "f\x1f" "g\n", {"a\vb\fc\x1c" "d\x1d" "e\x1e" "f\x1f" "g\n"}},
      // NEL, U+2028 and U+2029 are line content too.
      {"unicode separators", "a\xC2\x85" "b\xE2\x80\xA8" "c\xE2\x80\xA9" "d", {"a\xC2\x85" "b\xE2\x80\xA8" "c\xE2\x80\xA9" "d"}},
      {"comment with a vertical tab", "; a\v1/10 屠龙\r\n1/5 金币", {"; a\v1/10 屠龙\r\n", "1/5 金币"}},
  };
  for (const auto& c : cases) {
    auto parts = split_lines_keep_ends(c.text);
    std::vector<std::string> got(parts.begin(), parts.end());
    EXPECT_EQ(got, c.parts) << c.name;
  }
}

struct CaseCase {
  const char* name;
  std::string text, upper, lower;
};

// What the scripts' upper and lower case give (the ICU comparison over every
// code point is unicode_icu_test.cpp; this table runs on Windows too).
TEST(UnicodeCase, FullMappings) {
  const CaseCase cases[] = {
      {"ascii", "@Main goto", "@MAIN GOTO", "@main goto"},
      {"chinese stays", "屠龙刀 Lv5", "屠龙刀 LV5", "屠龙刀 lv5"},
      {"sharp s grows", "Straße", "STRASSE", "straße"},
      {"ligature and n with apostrophe", "ﬃŉ", "FFIʼN", "ﬃŉ"},
      {"final sigma only at a word's end", "ΟΔΥΣΣΕΥΣ ΣΑ Σ", "ΟΔΥΣΣΕΥΣ ΣΑ Σ", "οδυσσευς σα σ"},
      {"sigma before a case-ignorable mark", "ΑΣ'Α ΑΣ.", "ΑΣ'Α ΑΣ.", "ασ'α ας."},
      {"dotted capital I keeps its dot", "İı", "İI", "i\xCC\x87ı"},
      {"supplementary plane", "𐐀𐐨", "𐐀𐐀", "𐐨𐐨"},
      // Each maximal ill-formed part is one U+FFFD.
      {"broken off", "a\xE4\xB8", "A\xEF\xBF\xBD", "a\xEF\xBF\xBD"},
      {"overlong and surrogate", "\xC0\xAF\xED\xA0\x80",
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(unicode_upper_full(c.text), c.upper) << c.name;
    EXPECT_EQ(unicode_lower_full(c.text), c.lower) << c.name;
  }
  // The filter boxes' lower case is the simple one: İ becomes a plain i.
  EXPECT_EQ(unicode_lower("İΣ屠龙ÀZ"), "iσ屠龙àz");
}

TEST(UnicodeClasses, LettersNumbersAndDigits) {
  struct {
    const char* ch;
    bool word;
    int digit;
  } const cases[] = {
      {"a", true, -1},  {"7", true, 7},   {"_", false, -1}, {"屠", true, -1}, {"ǅ", true, -1},
      {"٣", true, 3},   {"７", true, 7},  {"Ⅻ", true, -1},  {"②", true, -1}, {"〇", true, -1},
      {"。", false, -1}, {"　", false, -1}, {"😀", false, -1}, {"𝟗", true, 9},  {"·", false, -1},
  };
  for (const auto& c : cases) {
    size_t i = 0;
    const uint32_t cp = utf8_next(c.ch, i);
    EXPECT_EQ(is_letter_or_number(cp), c.word) << c.ch;
    EXPECT_EQ(digit_value(cp), c.digit) << c.ch;
  }
}

}  // namespace
}  // namespace lzk
