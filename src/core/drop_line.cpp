#include "core/drop_line.h"

#include <charconv>
#include <cstdio>
#include <functional>

#include "base/unicode_text.h"

namespace lzk {

std::string_view kind_name(LineKind kind) {
  switch (kind) {
    case LineKind::Blank:
      return "blank";
    case LineKind::Comment:
      return "comment";
    case LineKind::Section:
      return "section";
    case LineKind::Drop:
      return "drop";
    case LineKind::Other:
      break;
  }
  return "other";
}

std::optional<LineKind> kind_from_name(std::string_view name) {
  for (LineKind k : {LineKind::Blank, LineKind::Comment, LineKind::Section, LineKind::Drop, LineKind::Other}) {
    if (kind_name(k) == name) return k;
  }
  return std::nullopt;
}

SectionName make_section(std::string_view name) {
  if (name.empty()) return nullptr;
  return std::make_shared<const std::string>(name);
}

DropLine::DropLine(LineKind kind, int64_t num, int64_t den, std::string_view item, std::string_view count,
                   std::string_view extra, std::string_view raw, std::string_view section)
    : DropLine(kind, num, den, item, count, extra, raw, make_section(section)) {}

DropLine::DropLine(LineKind kind, int64_t num, int64_t den, std::string_view item, std::string_view count,
                   std::string_view extra, std::string_view raw, SectionName section)
    : section_(std::move(section)), num_(num), den_(den), kind_(kind) {
  assign(raw, item, count, extra);
}

void DropLine::assign(std::string_view raw, std::string_view item, std::string_view count,
                      std::string_view extra) {
  std::string text;
  text.reserve(raw.size() + 8);
  text.append(raw);
  auto place = [&](std::string_view field, uint32_t& off, uint32_t& len) {
    len = static_cast<uint32_t>(field.size());
    if (field.empty()) {
      off = 0;
      return;
    }
    const std::less_equal<const char*> le;
    if (le(raw.data(), field.data()) && le(field.data() + field.size(), raw.data() + raw.size())) {
      off = static_cast<uint32_t>(field.data() - raw.data());  // a slice of raw: no copy
    } else {
      off = static_cast<uint32_t>(text.size());
      text.append(field);
    }
  };
  uint32_t io, il, co, cl, eo, el;
  place(item, io, il);
  place(count, co, cl);
  place(extra, eo, el);
  text_ = std::move(text);
  raw_len_ = static_cast<uint32_t>(raw.size());
  item_off_ = io, item_len_ = il;
  count_off_ = co, count_len_ = cl;
  extra_off_ = eo, extra_len_ = el;
}

std::optional<double> DropLine::percent() const {
  if (kind_ != LineKind::Drop || den_ == 0) return std::nullopt;
  return static_cast<double>(num_) / static_cast<double>(den_) * 100.0;
}

std::string_view DropLine::describe() const {
  auto p = percent();
  if (!p) return "特殊";
  if (*p >= 100) return "必掉";
  if (*p >= 10) return "高";
  if (*p >= 1) return "中";
  if (*p >= 0.1) return "低";
  return "极低";
}

void DropLine::append_line(std::string& out) const {
  if (kind_ != LineKind::Drop) {
    out.append(raw());
    return;
  }
  // An int64 has at most 20 characters.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, num_);
  out.append(buf, static_cast<size_t>(r.ptr - buf));
  out.push_back('/');
  r = std::to_chars(buf, buf + sizeof buf, den_);
  out.append(buf, static_cast<size_t>(r.ptr - buf));
  out.push_back(' ');
  out.append(item());
  if (count_len_) {
    out.push_back(' ');
    out.append(count());
  }
  if (extra_len_) {
    out.push_back(' ');
    out.append(extra());
  }
}

std::string DropLine::to_line() const {
  std::string out;
  append_line(out);
  return out;
}

bool DropLine::operator==(const DropLine& o) const {
  return kind_ == o.kind_ && num_ == o.num_ && den_ == o.den_ && item() == o.item() && count() == o.count() &&
         extra() == o.extra() && raw() == o.raw() && section() == o.section();
}

namespace {

// Reads 1 to 6 decimal digits at i; fails when there are none or a seventh follows.
bool read_number(std::string_view s, size_t& i, int64_t& value) {
  value = 0;
  int digits = 0;
  while (i < s.size()) {
    size_t j = i;
    int d = digit_value(utf8_next(s, j));
    if (d < 0) break;
    if (++digits > 6) return false;
    value = value * 10 + d;
    i = j;
  }
  return digits > 0;
}

// Skips white space; returns how many characters were skipped.
size_t skip_space(std::string_view s, size_t& i) {
  size_t n = 0;
  while (i < s.size()) {
    size_t len = space_len_at(s, i);
    if (!len) break;
    i += len;
    ++n;
  }
  return n;
}

std::string_view read_token(std::string_view s, size_t& i) {
  size_t start = i;
  while (i < s.size() && !space_len_at(s, i)) ++i;  // continuation bytes never start a space
  return s.substr(start, i - start);
}

// The drop pattern on trimmed text: NUM sep DEN item [count [extra]].
bool parse_drop(std::string_view s, int64_t& num, int64_t& den, std::string_view& item, std::string_view& count,
                std::string_view& extra) {
  size_t i = 0;
  if (!read_number(s, i, num)) return false;
  skip_space(s, i);
  if (i >= s.size()) return false;
  if (s[i] == '/' || s[i] == ':') {
    ++i;
  } else if (s.substr(i, 3) == "\xEF\xBC\x9A") {  // full-width colon
    i += 3;
  } else {
    return false;
  }
  skip_space(s, i);
  if (!read_number(s, i, den)) return false;
  if (skip_space(s, i) == 0 || i >= s.size()) return false;
  item = read_token(s, i);
  count = {};
  extra = {};
  if (skip_space(s, i) && i < s.size()) {
    count = read_token(s, i);
    if (skip_space(s, i) && i < s.size()) extra = s.substr(i);
  }
  return true;
}

}  // namespace

DropLine parse_line(std::string_view line, const SectionName& section) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  std::string_view t = trim(line);
  if (t.empty()) return DropLine(LineKind::Blank, 0, 0, {}, {}, {}, line, section);
  if (t[0] == ';' || t[0] == '#' || t.starts_with("//") || t.starts_with("**")) {
    return DropLine(LineKind::Comment, 0, 0, {}, {}, {}, line, section);
  }
  if (t.size() >= 3 && t.front() == '[' && t.back() == ']') {
    std::string_view inner = t.substr(1, t.size() - 2);
    if (inner.find(']') == std::string_view::npos) {
      return DropLine(LineKind::Section, 0, 0, {}, {}, {}, line, make_section(trim(inner)));
    }
  }
  int64_t num = 0, den = 0;
  std::string_view item, count, extra;
  if (parse_drop(t, num, den, item, count, extra)) {
    return DropLine(LineKind::Drop, num, den, item, count, extra, line, section);
  }
  return DropLine(LineKind::Other, 0, 0, {}, {}, {}, line, section);
}

DropLine parse_line(std::string_view line, std::string_view section) {
  return parse_line(line, make_section(section));
}

}  // namespace lzk
