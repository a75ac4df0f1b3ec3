#include "base/unicode_text.h"

#include <unicode/uchar.h>


namespace lzk {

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
  if (!u_isdigit(static_cast<UChar32>(cp))) return -1;
  return u_charDigitValue(static_cast<UChar32>(cp));
}

std::string_view trim(std::string_view s) {
  // Most lines start and end with text: printable ASCII, or a character
  // whose first byte starts no white space and whose last byte ends none.
  if (s.empty()) return s;
  const auto first = static_cast<unsigned char>(s.front()), last = static_cast<unsigned char>(s.back());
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
    size_t end = (text[i] == '\r' && i + 1 < n && text[i + 1] == '\n') ? i + 2 : i + 1;
    out.push_back(text.substr(start, end - start));
    start = end;
  }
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
    utf8_append(out, cp < 0x80 ? (cp >= 'A' && cp <= 'Z' ? cp + 32 : cp)
                               : static_cast<uint32_t>(u_tolower(static_cast<UChar32>(cp))));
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
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

std::string pad_right(std::string_view s, size_t width) {
  std::string out(s);
  size_t n = char_count(s);
  if (n < width) out.append(width - n, ' ');
  return out;
}

std::string_view first_chars(std::string_view s, size_t n) {
  size_t i = 0;
  for (size_t k = 0; k < n && i < s.size(); ++k) utf8_next(s, i);
  return s.substr(0, i);
}

}  // namespace lzk
