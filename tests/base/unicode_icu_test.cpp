// The case mappings and character classes of base/unicode_text against ICU,
// which their tables are made from (base/unicode_tablegen.cpp): every code
// point, and whole strings where the context counts (the final sigma) or the
// UTF-8 is ill-formed.
#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <string>

#include "base/unicode_text.h"

namespace lzk {
namespace {

std::string utf8_of(UChar32 cp) {
  char buf[4];
  int32_t i = 0;
  U8_APPEND_UNSAFE(buf, i, cp);
  return std::string(buf, static_cast<size_t>(i));
}

// What the scripts called before: ICU's UnicodeString in the root locale.
std::string icu_case(std::string_view s, bool upper) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
  if (upper) {
    u.toUpper(icu::Locale::getRoot());
  } else {
    u.toLower(icu::Locale::getRoot());
  }
  std::string out;
  u.toUTF8String(out);
  return out;
}

template <class F>
void each_code_point(F f) {
  for (UChar32 cp = 0; cp <= 0x10FFFF; cp = (cp == 0xD7FF ? 0xE000 : cp + 1)) f(cp);
}

TEST(UnicodeCase, FullMappingsAgreeWithIcuOnEveryCodePoint) {
  int mismatches = 0;
  size_t changed = 0, longer = 0;
  each_code_point([&](UChar32 cp) {
    const std::string s = utf8_of(cp);
    const std::string up = unicode_upper_full(s), low = unicode_lower_full(s);
    changed += (up != s) + (low != s);
    longer += char_count(up) > 1;
    if (up != icu_case(s, true) && ++mismatches < 5) ADD_FAILURE() << "upper U+" << std::hex << cp;
    if (low != icu_case(s, false) && ++mismatches < 5) ADD_FAILURE() << "lower U+" << std::hex << cp;
  });
  EXPECT_EQ(mismatches, 0);
  // Some 2,800 code points change case; ß, ﬃ and about a hundred others
  // become more than one.
  EXPECT_GT(changed, 2000u);
  EXPECT_GT(longer, 50u);
}

TEST(UnicodeCase, SimpleLowerAndClassesAgreeWithIcuOnEveryCodePoint) {
  int mismatches = 0;
  size_t letters = 0, digits = 0;
  each_code_point([&](UChar32 cp) {
    const std::string s = utf8_of(cp);
    if (unicode_lower(s) != utf8_of(u_tolower(cp)) && ++mismatches < 5) ADD_FAILURE() << "lower U+" << std::hex << cp;
    const auto type = u_charType(cp);
    const bool word = u_isalpha(cp) || type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER ||
                      type == U_OTHER_NUMBER;
    letters += word;
    if (is_letter_or_number(static_cast<uint32_t>(cp)) != word && ++mismatches < 5) {
      ADD_FAILURE() << "letter or number U+" << std::hex << cp;
    }
    const int digit = u_isdigit(cp) ? u_charDigitValue(cp) : -1;
    digits += digit >= 0;
    if (digit_value(static_cast<uint32_t>(cp)) != digit && ++mismatches < 5) ADD_FAILURE() << "digit U+" << std::hex << cp;
  });
  EXPECT_EQ(mismatches, 0);
  EXPECT_GT(letters, 100000u);  // the CJK ideographs alone
  EXPECT_GT(digits, 500u);
}

TEST(UnicodeCase, StringsAgreeWithIcu) {
  const std::string cases[] = {
      "屠龙刀 [攻击] +5",
      "@Main 进入#IF checkitem 屠龙刀 1",
      "Mixed ASCII 与中文 abcXYZ 123",
      "ΟΔΥΣΣΕΥΣ",           // final sigma at the end of the word only
      "ΣΑΣ Σ ΑΣ. ΑΣ'Α Α'Σ",  // lone, final, before and after case-ignorable marks
      "ὈΔΥΣΣΕΎΣ ᾼ ΐ",       // Greek with accents and iota subscript
      "Straße ŉ ﬃ ǰ",         // full mappings that grow
      "İstanbul ıi DİYARBAKIR",  // Turkish dotted and dotless I, root locale
      "ǅǈǋ ǲ",                // title-case digraphs
      "𐐀𐐨 𞤀 Ａｚ",          // supplementary planes, full-width
      "\xE4\xB8",              // 中 broken off
      "a\xFF" "b\xC0\xAF" "c",  // bytes that never occur, an overlong slash
      "\xED\xA0\x80\xF4\x90\x80\x80",  // a surrogate, past U+10FFFF
      "\xE4\xB8\xAD\x80\x80\xCE\xA3",  // stray continuation bytes, then Σ
      "ΑΣ\xFF",                // Σ before a replacement character
  };
  for (const auto& s : cases) {
    EXPECT_EQ(unicode_upper_full(s), icu_case(s, true)) << s;
    EXPECT_EQ(unicode_lower_full(s), icu_case(s, false)) << s;
  }
}

}  // namespace
}  // namespace lzk
