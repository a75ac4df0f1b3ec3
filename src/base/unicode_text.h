// Character classes and case of UTF-8 text. The Unicode data comes from tables
// that base/unicode_tablegen makes from the build machine's ICU; the program
// itself links no ICU.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lzk {

// Decodes the code point at byte offset i of UTF-8 text and advances i.
// Malformed bytes read as U+FFFD, one byte at a time.
uint32_t utf8_next_slow(std::string_view s, size_t& i);
inline uint32_t utf8_next(std::string_view s, size_t& i) {
  auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) {
    ++i;
    return b;
  }
  return utf8_next_slow(s, i);
}
void utf8_append(std::string& out, uint32_t cp);
// Writes the UTF-8 form of cp at p and returns the end (at most 4 bytes).
inline char* utf8_put(char* p, uint32_t cp) {
  if (cp < 0x80) {
    *p++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *p++ = static_cast<char>(0xC0 | (cp >> 6));
    *p++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *p++ = static_cast<char>(0xE0 | (cp >> 12));
    *p++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *p++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *p++ = static_cast<char>(0xF0 | (cp >> 18));
    *p++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *p++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *p++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return p;
}

// Unicode white space: the ASCII controls TAB..CR and FS..US, space, NEL,
// NBSP, OGHAM SPACE MARK, U+2000..U+200A, the line and paragraph separators,
// NNBSP, MMSP and the ideographic space U+3000.
bool is_space_slow(uint32_t cp);
inline bool is_space(uint32_t cp) {
  if (cp < 0x80) return (cp >= 0x09 && cp <= 0x0D) || (cp >= 0x1C && cp <= 0x20);
  return is_space_slow(cp);
}
// Value 0..9 of a Unicode decimal digit (general category Nd), -1 otherwise.
int digit_value_slow(uint32_t cp);
inline int digit_value(uint32_t cp) {
  if (cp < 0x80) return (cp >= '0' && cp <= '9') ? static_cast<int>(cp - '0') : -1;
  return digit_value_slow(cp);
}

// Per first byte: 1 for an ASCII white-space character, 2 for a lead byte
// that may start a longer one, 0 otherwise.
inline constexpr struct SpaceStarts {
  uint8_t kind[256];
  constexpr SpaceStarts() : kind() {
    for (int b = 0x09; b <= 0x0D; ++b) kind[b] = 1;
    for (int b = 0x1C; b <= 0x20; ++b) kind[b] = 1;
    kind[0xC2] = kind[0xE1] = kind[0xE2] = kind[0xE3] = 2;
  }
} kSpaceStarts;

// Length in bytes of the white-space character at byte i, 0 when there is none.
// Non-ASCII white space only starts with the lead bytes C2, E1, E2 and E3,
// so most bytes are ruled out without decoding.
inline size_t space_len_at(std::string_view s, size_t i) {
  const uint8_t k = kSpaceStarts.kind[static_cast<unsigned char>(s[i])];
  if (k < 2) return k;
  size_t j = i;
  uint32_t cp = utf8_next_slow(s, j);
  return is_space_slow(cp) ? j - i : 0;
}

// The text without white space at either end.
std::string_view trim(std::string_view s);

// Splits at CR, LF and CRLF, the only line ends of the server files; VT, FF,
// FS, GS, RS, NEL, U+2028 and U+2029 are line content (white space inside a
// line). Each part keeps its line end.
std::vector<std::string_view> split_lines_keep_ends(std::string_view text);

// CRLF and lone CR become LF.
std::string normalize_newlines(std::string_view text);

// Lower case of ASCII letters only (item and monster names are matched this way).
std::string ascii_lower(std::string_view s);

// The lines joined by line feeds, with none after the last.
std::string join_lines(const std::vector<std::string>& lines);
// The items joined by `sep` (the Chinese list comma by default), for messages.
std::string join_list(const std::vector<std::string>& items, std::string_view sep = "、");

// Number of characters (code points) of UTF-8 text.
size_t char_count(std::string_view s);
// The text followed by spaces up to `width` characters (printf's "%-Ns",
// counting characters rather than bytes); longer text stays whole.
std::string pad_right(std::string_view s, size_t width);
// The first `n` characters of the text.
std::string_view first_chars(std::string_view s, size_t n);
// Unicode lower case, code point by code point (the simple mapping: U+0130
// becomes a plain "i"), what an operator expects of a filter box.
std::string unicode_lower(std::string_view s);

// Decodes the code point at byte offset i of UTF-8 text and advances i,
// accepting well-formed sequences only: each maximal ill-formed part (a
// stray byte, or a lead byte with the valid continuation bytes that follow
// it) reads as one U+FFFD, as ICU's UTF-8 conversion does.
uint32_t utf8_next_checked(std::string_view s, size_t& i);

// The root locale's full case mappings, as ICU's UnicodeString::toUpper and
// toLower give them: ß → SS, ŉ → ʼN, ﬃ → FFI, İ → i̇, and in lower case Σ
// becomes ς at the end of a word (after a cased letter and not before one,
// skipping case-ignorable characters between). Ill-formed UTF-8 comes out as
// U+FFFD per utf8_next_checked.
std::string unicode_upper_full(std::string_view s);
std::string unicode_lower_full(std::string_view s);

// True for letters (general category L*) and numbers (Nd, Nl, No).
bool is_letter_or_number(uint32_t cp);

}  // namespace lzk
