/*
 * Decodes and encodes UTF-8, looks up case mappings and character classes in range tables, and
 * builds trimming, splitting, joining and padding helpers on top. Lookups are binary searches, so
 * the included tables must be sorted by code point and their ranges must not overlap. Of the two
 * decoders, utf8_next_checked narrows the range of the second byte and feeds the full case
 * mappings, while utf8_next serves the simple mapping and the character helpers. Both take the
 * byte offset by reference and read s[i] at once, so callers must keep i below s.size(). The
 * functions share no mutable state.
 */
#include "base/unicode_text.h"

#include <algorithm>

namespace lzk {
namespace {

// Code points first..last move by delta: all of them (step 1) or first,
// first + 2, ... (step 2; the others stay).
struct CaseRun {
  uint32_t first, last;
  int32_t delta;
  int32_t step;
};
// A code point whose full mapping is not its simple one: up to three code
// points, 0 after the last.
struct CaseFull {
  uint32_t cp;
  uint32_t out[3];
};
// Code points first..last, with a value (the class, or the first one's digit).
struct CodeRange {
  uint32_t first, last;
  int32_t value;
};

#include "unicode_tables.inc"

template <class T, size_t N>
const T* find_range(const T (&table)[N], uint32_t cp) {
  // upper_bound gives the first range that starts after cp, so the one before it is the sole
  // candidate. With ranges 10..12 and 20..25, cp 15 lands on 20, steps back to 10..12 and fails
  // the test against last.
  const T* it = std::upper_bound(table, table + N, cp, [](uint32_t c, const T& r) { return c < r.first; });
  // cp lies below the first range; stepping back from here would leave the table.
  if (it == table) return nullptr;
  --it;
  return cp <= it->last ? it : nullptr;
}

template <size_t N>
uint32_t map_case(const CaseRun (&runs)[N], uint32_t cp) {
  const CaseRun* r = find_range(runs, cp);
  // The remainder picks the members of a step 2 run: with first 0x100 and delta 1, 0x100 becomes
  // 0x101, while 0x101 is at offset 1 and stays as it is.
  if (!r || (cp - r->first) % static_cast<uint32_t>(r->step) != 0) return cp;
  return static_cast<uint32_t>(static_cast<int32_t>(cp) + r->delta);
}

template <size_t N>
const CaseFull* find_full(const CaseFull (&table)[N], uint32_t cp) {
  const CaseFull* it = std::lower_bound(table, table + N, cp, [](const CaseFull& e, uint32_t c) { return e.cp < c; });
  return it != table + N && it->cp == cp ? it : nullptr;
}

// 0 uncased, 1 cased, 2 case-ignorable.
int case_kind(uint32_t cp) {
  const CodeRange* r = find_range(kCaseKind, cp);
  return r ? r->value : 0;
}

template <size_t RN, size_t FN>
void append_full(std::string& out, uint32_t cp, const CaseRun (&runs)[RN], const CaseFull (&full)[FN]) {
  // The full table is asked first because it holds the exceptions to the runs; a hit there must
  // not be mapped a second time.
  if (const CaseFull* e = find_full(full, cp)) {
    for (uint32_t c : e->out) {
      if (c) utf8_append(out, c);
    }
    return;
  }
  utf8_append(out, map_case(runs, cp));
}

bool ascii_only(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace

// The lead byte fixes the length and the top bits, then each continuation byte adds six more: E4
// B8 AD gives 0x4, 0x138 and 0x4E2D. C0, C1, F5..FF and a stray continuation byte are refused as
// leads.
uint32_t utf8_next_slow(std::string_view s, size_t& i) {
  auto b0 = static_cast<unsigned char>(s[i]);
  int len = 0;
  uint32_t cp = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    cp = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    cp = b0 & 0x07;
  } else {
    ++i;
    return 0xFFFD;
  }
  if (i + len > s.size()) {
    ++i;
    return 0xFFFD;
  }
  for (int k = 1; k < len; ++k) {
    auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      // Advancing by one byte rather than len lets the next call look at the byte that broke the
      // sequence, which may start a good character.
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  i += len;
  return cp;
}

void utf8_append(std::string& out, uint32_t cp) {
  char buf[4];
  out.append(buf, static_cast<size_t>(utf8_put(buf, cp) - buf));
}

bool is_space_slow(uint32_t cp) {
  // is_space sends only values from 0x80 up back to this function, so the two do not call each
  // other endlessly.
  if (cp < 0x80) return is_space(cp);
  switch (cp) {
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

int digit_value_slow(uint32_t cp) {
  if (cp < 0x80) return digit_value(cp);
  const CodeRange* r = find_range(kDigits, cp);
  // value belongs to the range's first code point, and the distance from it is added: in a range
  // from 0x660 with value 0, 0x665 gives 5.
  return r ? static_cast<int>(r->value + (cp - r->first)) : -1;
}

bool is_letter_or_number(uint32_t cp) {
  // Setting bit 0x20 folds upper case onto lower: 'Q' (0x51) becomes 'q' (0x71), while '@' becomes
  // 0x60 and '[' becomes 0x7B, both just outside a..z.
  if (cp < 0x80) return (cp >= '0' && cp <= '9') || ((cp | 0x20) >= 'a' && (cp | 0x20) <= 'z');
  return find_range(kLetterOrNumber, cp) != nullptr;
}

uint32_t utf8_next_checked(std::string_view s, size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int len = 0;
  uint32_t cp = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // the second byte's range
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;  // no overlong forms
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    cp = b0 & 0x07;
    // A smaller second byte would spell a value below U+10000, which has a shorter form.
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;  // nothing past U+10FFFF
  } else {
    ++i;
    return 0xFFFD;
  }
  size_t j = i + 1;
  for (int k = 1; k < len; ++k, ++j) {
    if (j >= s.size()) break;
    const auto b = static_cast<unsigned char>(s[j]);
    // j stays on the byte that does not fit, so that byte starts the next character: E4 B8 41
    // yields one U+FFFD for the first two bytes and then 'A'.
    if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) break;
    cp = (cp << 6) | (b & 0x3F);
  }
  const bool whole = j == i + static_cast<size_t>(len);
  i = j;
  return whole ? cp : 0xFFFD;
}

std::string unicode_upper_full(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  if (ascii_only(s)) {
    for (char c : s) out.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c);
    return out;
  }
  size_t i = 0;
  while (i < s.size()) append_full(out, utf8_next_checked(s, i), kUpperRuns, kUpperFull);
  return out;
}

std::string unicode_lower_full(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  if (ascii_only(s)) {
    for (char c : s) out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
    return out;
  }
  // The sigma rule looks both ways from a character, so the text is decoded in full first; upper
  // case needs no context and is mapped while decoding.
  std::vector<uint32_t> cps;
  for (size_t i = 0; i < s.size();) cps.push_back(utf8_next_checked(s, i));
  // Whether a cased letter comes next in the direction `dir`, past any
  // case-ignorable characters.
  auto cased_beside = [&cps](size_t k, int dir) {
    // Going back, j is tested and then lowered, so the search starts at k - 1 and ends after index
    // 0; going forward it starts at k + 1. Running off either end means there is no cased letter.
    for (size_t j = k; dir < 0 ? j-- > 0 : ++j < cps.size();) {
      const int kind = case_kind(cps[j]);
      if (kind != 2) return kind == 1;
    }
    return false;
  };
  for (size_t k = 0; k < cps.size(); ++k) {
    if (cps[k] == 0x3A3 && cased_beside(k, -1) && !cased_beside(k, 1)) {
      utf8_append(out, 0x3C2);  // final sigma
      continue;
    }
    append_full(out, cps[k], kLowerRuns, kLowerFull);
  }
  return out;
}

std::string_view trim(std::string_view s) {
  // Most lines start and end with text: printable ASCII, or a character
  // whose first byte starts no white space and whose last byte ends none.
  if (s.empty()) return s;
  const auto first = static_cast<unsigned char>(s.front()), last = static_cast<unsigned char>(s.back());
  // A last byte of 0x80 or above may end a multi-byte space, so such text takes the loops below
  // even if it has nothing to trim.
  if (!kSpaceStarts.kind[first] && last > 0x20 && last < 0x80) return s;
  size_t start = 0;
  while (start < s.size()) {
    size_t n = space_len_at(s, start);
    if (!n) break;
    start += n;
  }
  size_t end = s.size();
  while (end > start) {
    // Step back to the first byte of the last character.
    size_t k = end - 1;
    while (k > start && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80 && end - k < 4) --k;
    // The space must fill exactly the bytes up to end. For a trailing E3 80 80, k goes back two
    // bytes and both lengths are 3; stray continuation bytes after a space make them differ and
    // stay.
    if (space_len_at(s, k) != end - k) break;
    end = k;
  }
  return s.substr(start, end - start);
}

std::vector<std::string_view> split_lines_keep_ends(std::string_view text) {
  std::vector<std::string_view> out;
  const size_t n = text.size();
  size_t start = 0;
  while (start < n) {
    size_t i = text.find_first_of("\r\n", start);
    if (i == std::string_view::npos) break;
    // CRLF is one line end: "a\r\nb\rc" splits into "a\r\n", "b\r" and "c".
    size_t end = (text[i] == '\r' && i + 1 < n && text[i + 1] == '\n') ? i + 2 : i + 1;
    out.push_back(text.substr(start, end - start));
    start = end;
  }
  // Text that ends with a line end adds no empty part after it.
  if (start < n) out.push_back(text.substr(start));
  return out;
}

std::string normalize_newlines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    size_t cr = text.find('\r', i);
    if (cr == std::string_view::npos) {
      out.append(text.substr(i));
      break;
    }
    out.append(text.substr(i, cr - i));
    out.push_back('\n');
    i = cr + 1;
    if (i < text.size() && text[i] == '\n') ++i;
  }
  return out;
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string unicode_lower(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    uint32_t cp = utf8_next(s, i);
    utf8_append(out, cp < 0x80 ? (cp >= 'A' && cp <= 'Z' ? cp + 32 : cp) : map_case(kLowerRuns, cp));
  }
  return out;
}

std::string join_list(const std::vector<std::string>& items, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += sep;
    out += items[i];
  }
  return out;
}

std::string join_lines(const std::vector<std::string>& lines) {
  // The size counts one line feed between neighbours; without the test for no lines, 0 - 1 would
  // wrap to a huge reserve.
  size_t size = lines.empty() ? 0 : lines.size() - 1;
  for (const auto& l : lines) size += l.size();
  std::string out;
  out.reserve(size);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    out += lines[i];
  }
  return out;
}

size_t char_count(std::string_view s) {
  size_t n = 0;
  // Counts the bytes that are not continuation bytes, without decoding, so a lone lead byte counts
  // as one character.
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

std::string pad_right(std::string_view s, size_t width) {
  std::string out(s);
  size_t n = char_count(s);
  // The comparison comes first because width - n is unsigned and would wrap for longer text.
  if (n < width) out.append(width - n, ' ');
  return out;
}

std::string_view first_chars(std::string_view s, size_t n) {
  size_t i = 0;
  for (size_t k = 0; k < n && i < s.size(); ++k) utf8_next(s, i);
  return s.substr(0, i);
}

}  // namespace lzk
