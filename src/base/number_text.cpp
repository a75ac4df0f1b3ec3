/*
 * Turns typed number text into a double or an int64_t. Both readers first map the trimmed text to
 * ASCII with one shared helper, then check the characters themselves, and give no value unless the
 * whole text is a number.
 */
#include "base/number_text.h"

#include <charconv>
#include <cmath>

#include "base/unicode_text.h"

namespace lzk {

namespace {

// Full-width digits, point and signs (typed with a Chinese input method) as ASCII.
std::string ascii_number_text(const std::string& text) {
  std::string out;
  std::string_view s = trim(text);
  size_t i = 0;
  while (i < s.size()) {
    size_t start = i;
    uint32_t cp = utf8_next(s, i);
    int d = digit_value(cp);
    if (d >= 0) {
      out.push_back(static_cast<char>('0' + d));
    } else if (cp == 0xFF0E) {
      out.push_back('.');
    } else if (cp == 0xFF0B) {
      out.push_back('+');
    } else if (cp == 0xFF0D) {
      out.push_back('-');
    } else if (cp == 0xFF45 || cp == 0xFF25) {
      out.push_back('e');
    } else {
      // Anything else passes through unchanged, ASCII signs and points included, so the readers'
      // own checks decide on it.
      out.append(s.substr(start, i - start));
    }
  }
  return out;
}

}  // namespace

std::optional<double> read_real(const std::string& text) {
  std::string t = ascii_number_text(text);
  if (t.empty()) return std::nullopt;
  // Without this filter from_chars would also accept "inf" and "nan".
  for (char c : t) {
    if (!((c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-' || c == 'e' || c == 'E')) return std::nullopt;
  }
  // from_chars ignores the locale: "0.5" is a half whatever LC_NUMERIC says.
  std::string_view d = t;
  // from_chars takes a leading minus but no plus.
  if (d.front() == '+') d.remove_prefix(1);
  if (d.empty() || d.front() == '+') return std::nullopt;
  double v = 0;
  auto r = std::from_chars(d.data(), d.data() + d.size(), v);
  // For "1.2.3" parsing stops after "1.2", so the end pointer check refuses it.
  if (r.ec != std::errc() || r.ptr != d.data() + d.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::optional<int64_t> read_whole(const std::string& text) {
  std::string t = ascii_number_text(text);
  std::string_view d = t;
  if (!d.empty() && (d.front() == '+' || d.front() == '-')) d.remove_prefix(1);
  // Fifteen digits always fit in int64_t, so the conversion below cannot overflow.
  if (d.empty() || d.size() > 15) return std::nullopt;
  for (char c : d) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  int64_t v = 0;
  std::from_chars(d.data(), d.data() + d.size(), v);
  return t.front() == '-' ? -v : v;
}

}  // namespace lzk
