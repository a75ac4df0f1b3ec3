#include "core/drop_line.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>
#include <functional>
#include <mutex>

#include "base/text_io.h"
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

// ------------------------------------------------------------------ the rules

namespace {

// White space under the ASCII rules; every byte from 0x80 up is text.
bool ascii_space(char c) {
  auto b = static_cast<unsigned char>(c);
  return b < 0x80 && is_space(b);
}

template <bool Ascii>
size_t space_at(std::string_view s, size_t i) {
  if constexpr (Ascii) {
    return ascii_space(s[i]) ? 1 : 0;
  } else {
    return space_len_at(s, i);
  }
}

template <bool Ascii>
std::string_view trim_with(std::string_view s) {
  if constexpr (Ascii) {
    size_t a = 0, b = s.size();
    while (a < b && ascii_space(s[a])) ++a;
    while (b > a && ascii_space(s[b - 1])) --b;
    return s.substr(a, b - a);
  } else {
    return trim(s);
  }
}

// The helpers below take the position by reference but work on a local copy:
// a position in memory would be stored and reloaded at every byte, since a
// byte read may alias it.

// Reads 1 to 9 decimal digits at i; fails when there are none or a tenth follows.
template <bool Ascii>
bool read_number(std::string_view s, size_t& pos, int64_t& out) {
  size_t i = pos;
  int64_t value = 0;
  int digits = 0;
  // ASCII digits first, a byte at a time.
  while (i < s.size()) {
    const unsigned d = static_cast<unsigned char>(s[i]) - unsigned{'0'};
    if (d > 9) break;
    if (++digits > 9) return false;
    value = value * 10 + d;
    ++i;
  }
  if constexpr (!Ascii) {
    // Other decimal digits (full-width ones), mixed with ASCII ones.
    while (i < s.size() && static_cast<unsigned char>(s[i]) >= 0x80) {
      size_t j = i;
      const int d = digit_value(utf8_next(s, j));
      if (d < 0) break;
      if (++digits > 9) return false;
      value = value * 10 + d;
      i = j;
      while (i < s.size()) {
        const unsigned a = static_cast<unsigned char>(s[i]) - unsigned{'0'};
        if (a > 9) break;
        if (++digits > 9) return false;
        value = value * 10 + a;
        ++i;
      }
    }
  }
  pos = i;
  out = value;
  return digits > 0;
}

// Skips white space; returns how many characters were skipped.
template <bool Ascii>
size_t skip_space(std::string_view s, size_t& pos) {
  size_t i = pos, n = 0;
  while (i < s.size()) {
    const size_t len = space_at<Ascii>(s, i);
    if (!len) break;
    i += len;
    ++n;
  }
  pos = i;
  return n;
}

// The first byte at or after i that may start white space under the Unicode
// rules (any byte below 0x21, and the lead bytes C2 and E0..E3), or n. Eight
// bytes at a time: for each test the lowest flagged byte is exact (a borrow
// only marks bytes above a true one), so the lowest of all three is too.
size_t next_space_candidate(const char* p, size_t i, size_t n) {
  constexpr uint64_t k1 = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  while (i + 8 <= n) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    const uint64_t low = (w - k1 * 0x21) & ~w;  // bytes below 0x21
    const uint64_t c2 = w ^ (k1 * 0xC2);
    const uint64_t is_c2 = (c2 - k1) & ~c2;     // bytes equal to C2
    const uint64_t e0 = w ^ (k1 * 0xE0);
    const uint64_t is_e = (e0 - k1 * 4) & ~e0;  // bytes E0..E3
    const uint64_t hit = (low | is_c2 | is_e) & kHigh;
    if (hit) return i + (static_cast<size_t>(__builtin_ctzll(hit)) >> 3);
    i += 8;
  }
  while (i < n && !kSpaceStarts.kind[static_cast<unsigned char>(p[i])]) ++i;
  return i;
}

template <bool Ascii>
std::string_view read_token(std::string_view s, size_t& pos) {
  const size_t start = pos;
  size_t i = pos;
  if constexpr (Ascii) {
    while (i < s.size() && !space_at<Ascii>(s, i)) ++i;
  } else {
    // Candidates that are no white space are passed over one byte at a time
    // (continuation bytes never start a space).
    for (;;) {
      i = next_space_candidate(s.data(), i, s.size());
      if (i >= s.size() || space_len_at(s, i)) break;
      ++i;
    }
  }
  pos = i;
  return s.substr(start, i - start);
}

// The odds and the white space after them of trimmed text: NUM sep DEN, then
// at least one space and more text. i ends at the item.
template <bool Ascii>
bool parse_odds(std::string_view s, size_t& i, DropFields& f) {
  if (!read_number<Ascii>(s, i, f.num)) return false;
  skip_space<Ascii>(s, i);
  if (i >= s.size()) return false;
  if (s[i] == '/' || s[i] == ':') {
    ++i;
  } else if (s.substr(i, 3) == "\xEF\xBC\x9A") {  // full-width colon
    i += 3;
  } else {
    return false;
  }
  skip_space<Ascii>(s, i);
  if (!read_number<Ascii>(s, i, f.den)) return false;
  return skip_space<Ascii>(s, i) != 0 && i < s.size();
}

// The drop pattern on trimmed text: NUM sep DEN item [count [extra]].
template <bool Ascii>
bool parse_drop(std::string_view s, DropFields& f) {
  size_t i = 0;
  if (!parse_odds<Ascii>(s, i, f)) return false;
  f.item = read_token<Ascii>(s, i);
  f.count = {};
  f.extra = {};
  if (skip_space<Ascii>(s, i) && i < s.size()) {
    f.count = read_token<Ascii>(s, i);
    if (skip_space<Ascii>(s, i) && i < s.size()) f.extra = s.substr(i);
  }
  return true;
}

// The name inside "[ name ]" when the trimmed line is a section line.
std::optional<std::string_view> section_inner(std::string_view t) {
  if (t.size() >= 3 && t.front() == '[' && t.back() == ']') {
    std::string_view inner = t.substr(1, t.size() - 2);
    if (inner.find(']') == std::string_view::npos) return inner;
  }
  return std::nullopt;
}

// The kind of a line without its line end. With `fields`, a drop line's
// fields are read too; without, only as far as needed to tell the kind
// (the item is there: trimmed text goes on after the odds and a space).
template <bool Ascii>
LineKind classify(std::string_view line, DropFields* fields) {
  std::string_view t = trim_with<Ascii>(line);
  if (t.empty()) return LineKind::Blank;
  if (t[0] == ';' || t[0] == '#' || t.starts_with("//") || t.starts_with("**")) return LineKind::Comment;
  if (section_inner(t)) return LineKind::Section;
  DropFields f;
  size_t i = 0;
  if (fields ? parse_drop<Ascii>(t, *fields) : parse_odds<Ascii>(t, i, f)) return LineKind::Drop;
  if (fields) *fields = DropFields{};
  return LineKind::Other;
}

DropFields drop_fields(std::string_view line, SpaceRules rules) {
  DropFields f;
  bool ok = rules == SpaceRules::Ascii ? parse_drop<true>(trim_with<true>(line), f)
                                       : parse_drop<false>(trim_with<false>(line), f);
  return ok ? f : DropFields{};
}

std::string_view section_name(std::string_view line, SpaceRules rules) {
  const bool ascii = rules == SpaceRules::Ascii;
  auto inner = section_inner(ascii ? trim_with<true>(line) : trim_with<false>(line));
  if (!inner) return {};
  return ascii ? trim_with<true>(*inner) : trim_with<false>(*inner);
}

// Length of the line starting at p: up to the first CR or LF, or the end.
size_t line_length(const char* p, const char* end) {
  const void* lf = std::memchr(p, '\n', static_cast<size_t>(end - p));
  const char* e = lf ? static_cast<const char*>(lf) : end;
  const void* cr = std::memchr(p, '\r', static_cast<size_t>(e - p));
  return static_cast<size_t>((cr ? static_cast<const char*>(cr) : e) - p);
}

std::string_view end_at(const char* p, const char* end) {
  if (p == end) return "";
  if (*p == '\n') return "\n";
  return (p + 1 < end && p[1] == '\n') ? "\r\n" : "\r";
}

// ----------------------------------------------------------------- the texts

// The decoded text of one file, shared by its lines.
struct Text {
  std::string bytes;
  std::vector<uint32_t> sections;  // offsets of the section lines, ascending
  SpaceRules rules = SpaceRules::Unicode;
  uint32_t id = 0;
  std::atomic<uint64_t> refs{0};  // lines that point here
};

// A line of a text in one word:
//   bit 0      1
//   bits 1-3   kind
//   bits 4-13  length, or kLongLine for a line of kLongLine bytes or more
//   bits 14-41 offset in the text
//   bits 42-63 text id
constexpr unsigned kLenShift = 4, kOffShift = 14, kIdShift = 42;
constexpr uint64_t kLongLine = 0x3FF;
constexpr uint64_t kMaxOffset = (uint64_t{1} << 28) - 1;
constexpr uint32_t kMaxTexts = uint32_t{1} << 22;

// Texts by id. A line holds the id instead of a pointer so that it fits in a
// word; the table never moves an entry (fixed chunks), so a look-up needs no lock.
class TextTable {
 public:
  uint32_t add(Text* t) {
    std::lock_guard<std::mutex> lock(mu_);
    uint32_t id;
    if (!free_.empty()) {
      id = free_.back();
      free_.pop_back();
    } else {
      if (next_ == kMaxTexts) throw FileError("同时打开的文件过多");
      id = next_++;
    }
    auto& chunk = chunks_[id >> kChunkBits];
    if (!chunk.load(std::memory_order_relaxed)) chunk.store(new std::atomic<Text*>[kChunkSize](), std::memory_order_release);
    t->id = id;
    chunk.load(std::memory_order_relaxed)[id & (kChunkSize - 1)].store(t, std::memory_order_release);
    return id;
  }
  void remove(uint32_t id) {
    std::lock_guard<std::mutex> lock(mu_);
    chunks_[id >> kChunkBits].load(std::memory_order_relaxed)[id & (kChunkSize - 1)].store(nullptr, std::memory_order_relaxed);
    free_.push_back(id);
  }
  Text* at(uint32_t id) const {
    return chunks_[id >> kChunkBits].load(std::memory_order_acquire)[id & (kChunkSize - 1)].load(std::memory_order_acquire);
  }

 private:
  static constexpr unsigned kChunkBits = 12;
  static constexpr size_t kChunkSize = size_t{1} << kChunkBits;
  std::mutex mu_;
  std::atomic<std::atomic<Text*>*> chunks_[kMaxTexts / kChunkSize] = {};
  std::vector<uint32_t> free_;
  uint32_t next_ = 0;
};

// Never destroyed: lines in static objects may be released after main returns.
TextTable& texts() {
  static TextTable* table = new TextTable;
  return *table;
}

Text* text_of(uint64_t w) { return texts().at(static_cast<uint32_t>(w >> kIdShift)); }

void retain(uint64_t w) { text_of(w)->refs.fetch_add(1, std::memory_order_relaxed); }

void release_word(uint64_t w) {
  Text* t = text_of(w);
  if (t->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    texts().remove(t->id);
    delete t;
  }
}

LineKind word_kind(uint64_t w) { return static_cast<LineKind>((w >> 1) & 7); }

std::string_view word_raw(uint64_t w, const Text* t) {
  const char* base = t->bytes.data();
  const size_t off = (w >> kOffShift) & kMaxOffset;
  size_t len = (w >> kLenShift) & kLongLine;
  if (len == kLongLine) len = line_length(base + off, base + t->bytes.size());
  return {base + off, len};
}

std::string_view word_raw(uint64_t w) { return word_raw(w, text_of(w)); }

DropFields word_fields(uint64_t w) {
  if (word_kind(w) != LineKind::Drop) return {};
  const Text* t = text_of(w);
  return drop_fields(word_raw(w, t), t->rules);
}

std::string_view word_section(uint64_t w) {
  const Text* t = text_of(w);
  if (t->sections.empty()) return {};
  const auto off = static_cast<uint32_t>((w >> kOffShift) & kMaxOffset);
  auto it = std::upper_bound(t->sections.begin(), t->sections.end(), off);
  if (it == t->sections.begin()) return {};
  const char* base = t->bytes.data();
  const char* line = base + *(it - 1);
  return section_name({line, line_length(line, base + t->bytes.size())}, t->rules);
}

std::string_view word_line_end(uint64_t w) {
  const Text* t = text_of(w);
  std::string_view raw = word_raw(w, t);
  return end_at(raw.data() + raw.size(), t->bytes.data() + t->bytes.size());
}

}  // namespace

// --------------------------------------------------------------- the records

namespace {

enum RecType : uint8_t { kOddsRec, kFullRec };

// A line of a text with new odds: everything else still comes from the text.
// 24 bytes, the smallest block the allocator hands out after 16, since a
// scaled folder has one per drop line.
struct OddsRec {
  DropLine::RecHead head;
  int32_t num, den;
  uint64_t origin;  // the line's word, holding its reference to the text
};
static_assert(sizeof(OddsRec) == 24);

bool fits_odds_rec(int64_t num, int64_t den) {
  return num >= INT32_MIN && num <= INT32_MAX && den >= INT32_MIN && den <= INT32_MAX;
}

}  // namespace

struct DropLine::FullRec {
  RecHead head{kFullRec, LineKind::Other};
  std::string_view eol = "\r\n";  // one of the literals of end_at, or "\r\n"
  int64_t num = 0, den = 0;
  SectionName section;
  uint32_t raw_len = 0;
  uint32_t item_off = 0, item_len = 0;
  uint32_t count_off = 0, count_len = 0;
  uint32_t extra_off = 0, extra_len = 0;
  std::string text;  // raw, then whichever fields are not slices of it

  std::string_view view(uint32_t off, uint32_t len) const { return std::string_view(text).substr(off, len); }
  std::string_view raw() const { return view(0, raw_len); }
  std::string_view item() const { return view(item_off, item_len); }
  std::string_view count() const { return view(count_off, count_len); }
  std::string_view extra() const { return view(extra_off, extra_len); }

  void assign(std::string_view new_raw, std::string_view new_item, std::string_view new_count,
              std::string_view new_extra) {
    std::string t;
    t.reserve(new_raw.size() + 8);
    t.append(new_raw);
    auto place = [&](std::string_view field, uint32_t& off, uint32_t& len) {
      len = static_cast<uint32_t>(field.size());
      if (field.empty()) {
        off = 0;
        return;
      }
      const std::less_equal<const char*> le;
      if (le(new_raw.data(), field.data()) && le(field.data() + field.size(), new_raw.data() + new_raw.size())) {
        off = static_cast<uint32_t>(field.data() - new_raw.data());  // a slice of raw: no copy
      } else {
        off = static_cast<uint32_t>(t.size());
        t.append(field);
      }
    };
    uint32_t io, il, co, cl, eo, el;
    place(new_item, io, il);
    place(new_count, co, cl);
    place(new_extra, eo, el);
    text = std::move(t);
    raw_len = static_cast<uint32_t>(new_raw.size());
    item_off = io, item_len = il;
    count_off = co, count_len = cl;
    extra_off = eo, extra_len = el;
  }
};

DropLine::DropLine(LineKind kind, int64_t num, int64_t den, std::string_view item, std::string_view count,
                   std::string_view extra, std::string_view raw, std::string_view section)
    : DropLine(kind, num, den, item, count, extra, raw, make_section(section)) {}

DropLine::DropLine(LineKind kind, int64_t num, int64_t den, std::string_view item, std::string_view count,
                   std::string_view extra, std::string_view raw, SectionName section) {
  auto r = std::make_unique<FullRec>();
  r->head.kind = kind;
  r->num = num;
  r->den = den;
  r->section = std::move(section);
  r->assign(raw, item, count, extra);
  w_ = reinterpret_cast<uint64_t>(r.release());
}

DropLine::DropLine(const DropLine& o) {
  if (!o.w_) return;
  if (o.w_ & kBorrowed) {
    retain(o.w_);
    w_ = o.w_;
  } else if (reinterpret_cast<const RecHead*>(o.w_)->type == kOddsRec) {
    auto* r = new OddsRec(*reinterpret_cast<const OddsRec*>(o.w_));
    retain(r->origin);
    w_ = reinterpret_cast<uint64_t>(r);
  } else {
    w_ = reinterpret_cast<uint64_t>(new FullRec(*reinterpret_cast<const FullRec*>(o.w_)));
  }
}

DropLine& DropLine::operator=(const DropLine& o) {
  if (this != &o) {
    DropLine copy(o);
    std::swap(w_, copy.w_);
  }
  return *this;
}

DropLine& DropLine::operator=(DropLine&& o) noexcept {
  if (this != &o) {
    if (w_) release();
    w_ = o.w_;
    o.w_ = 0;
  }
  return *this;
}

void DropLine::release() {
  if (w_ & kBorrowed) {
    release_word(w_);
  } else if (reinterpret_cast<RecHead*>(w_)->type == kOddsRec) {
    auto* r = reinterpret_cast<OddsRec*>(w_);
    release_word(r->origin);
    delete r;
  } else {
    delete reinterpret_cast<FullRec*>(w_);
  }
  w_ = 0;
}

DropFields DropLine::fields() const {
  if (w_ & kBorrowed) return word_fields(w_);
  if (!w_) return {};
  if (reinterpret_cast<const RecHead*>(w_)->type == kOddsRec) {
    const auto* r = reinterpret_cast<const OddsRec*>(w_);
    DropFields f = word_fields(r->origin);
    f.num = r->num;
    f.den = r->den;
    return f;
  }
  const auto* r = reinterpret_cast<const FullRec*>(w_);
  return {r->num, r->den, r->item(), r->count(), r->extra()};
}

std::string_view DropLine::raw() const {
  if (w_ & kBorrowed) return word_raw(w_);
  if (!w_) return {};
  if (reinterpret_cast<const RecHead*>(w_)->type == kOddsRec) return word_raw(reinterpret_cast<const OddsRec*>(w_)->origin);
  return reinterpret_cast<const FullRec*>(w_)->raw();
}

std::string_view DropLine::section() const {
  if (w_ & kBorrowed) return word_section(w_);
  if (!w_) return {};
  if (reinterpret_cast<const RecHead*>(w_)->type == kOddsRec) {
    return word_section(reinterpret_cast<const OddsRec*>(w_)->origin);
  }
  const auto& s = reinterpret_cast<const FullRec*>(w_)->section;
  return s ? std::string_view(*s) : std::string_view();
}

std::string_view DropLine::line_end() const {
  if (w_ & kBorrowed) return word_line_end(w_);
  if (!w_) return "\r\n";
  if (reinterpret_cast<const RecHead*>(w_)->type == kOddsRec) {
    return word_line_end(reinterpret_cast<const OddsRec*>(w_)->origin);
  }
  return reinterpret_cast<const FullRec*>(w_)->eol;
}

DropLine::FullRec& DropLine::full() {
  if (w_ && !(w_ & kBorrowed) && reinterpret_cast<RecHead*>(w_)->type == kFullRec) {
    return *reinterpret_cast<FullRec*>(w_);
  }
  auto r = std::make_unique<FullRec>();
  if (w_) {
    const DropFields f = fields();
    r->head.kind = kind();
    r->num = f.num;
    r->den = f.den;
    r->eol = line_end();
    r->section = make_section(section());
    r->assign(raw(), f.item, f.count, f.extra);
    release();
  }
  w_ = reinterpret_cast<uint64_t>(r.release());
  return *reinterpret_cast<FullRec*>(w_);
}

void DropLine::set_kind(LineKind kind) {
  if (kind != this->kind()) full().head.kind = kind;
}

void DropLine::set_odds(int64_t num, int64_t den) {
  if ((w_ & kBorrowed) && fits_odds_rec(num, den)) {
    // The text stays shared: only the new numbers are stored.
    auto* r = new OddsRec{{kOddsRec, word_kind(w_)}, static_cast<int32_t>(num), static_cast<int32_t>(den), w_};
    w_ = reinterpret_cast<uint64_t>(r);
  } else if (w_ && !(w_ & kBorrowed) && reinterpret_cast<RecHead*>(w_)->type == kOddsRec && fits_odds_rec(num, den)) {
    auto* r = reinterpret_cast<OddsRec*>(w_);
    r->num = static_cast<int32_t>(num);
    r->den = static_cast<int32_t>(den);
  } else {
    FullRec& r = full();
    r.num = num;
    r.den = den;
  }
}

void DropLine::set_item(std::string_view item) {
  FullRec& r = full();
  r.assign(r.raw(), item, r.count(), r.extra());
}

void DropLine::set_count(std::string_view count) {
  FullRec& r = full();
  r.assign(r.raw(), r.item(), count, r.extra());
}

void DropLine::set_extra(std::string_view extra) {
  FullRec& r = full();
  r.assign(r.raw(), r.item(), r.count(), extra);
}

void DropLine::set_raw(std::string_view raw) {
  FullRec& r = full();
  r.assign(raw, r.item(), r.count(), r.extra());
}

void DropLine::set_section(std::string_view section) { full().section = make_section(section); }

void DropLine::set_section(SectionName section) { full().section = std::move(section); }

std::optional<double> DropLine::percent() const {
  if (kind() != LineKind::Drop) return std::nullopt;
  DropFields f = fields();
  if (f.den == 0) return std::nullopt;
  return static_cast<double>(f.num) / static_cast<double>(f.den) * 100.0;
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
  if (kind() != LineKind::Drop) {
    out.append(raw());
    return;
  }
  const DropFields f = fields();
  // An int64 has at most 20 characters.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, f.num);
  out.append(buf, static_cast<size_t>(r.ptr - buf));
  out.push_back('/');
  r = std::to_chars(buf, buf + sizeof buf, f.den);
  out.append(buf, static_cast<size_t>(r.ptr - buf));
  out.push_back(' ');
  out.append(f.item);
  if (!f.count.empty()) {
    out.push_back(' ');
    out.append(f.count);
  }
  if (!f.extra.empty()) {
    out.push_back(' ');
    out.append(f.extra);
  }
}

std::string DropLine::to_line() const {
  std::string out;
  append_line(out);
  return out;
}

bool DropLine::operator==(const DropLine& o) const {
  if (kind() != o.kind()) return false;
  const DropFields a = fields(), b = o.fields();
  return a.num == b.num && a.den == b.den && a.item == b.item && a.count == b.count && a.extra == b.extra &&
         raw() == o.raw() && section() == o.section();
}

// ------------------------------------------------------------------ parsing

DropLine parse_line(std::string_view line, const SectionName& section) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  DropFields f;
  LineKind kind = classify<false>(line, &f);
  if (kind == LineKind::Section) {
    return DropLine(kind, 0, 0, {}, {}, {}, line, make_section(section_name(line, SpaceRules::Unicode)));
  }
  return DropLine(kind, f.num, f.den, f.item, f.count, f.extra, line, section);
}

DropLine parse_line(std::string_view line, std::string_view section) {
  return parse_line(line, make_section(section));
}

namespace {

// The first CR or LF at or after p, or end. Eight bytes at a time: a byte
// equal to CR or LF becomes zero after the XOR, and the lowest zero byte of a
// word is found exactly (a borrow only marks bytes above it).
const char* find_line_end(const char* p, const char* end) {
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the first byte of a word is its lowest");
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  while (end - p >= 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    const uint64_t lf = w ^ (kOnes * '\n'), cr = w ^ (kOnes * '\r');
    const uint64_t hit = (((lf - kOnes) & ~lf) | ((cr - kOnes) & ~cr)) & kHigh;
    if (hit) return p + (__builtin_ctzll(hit) >> 3);
    p += 8;
  }
  while (p < end && *p != '\n' && *p != '\r') ++p;
  return p;
}

// Where the line after one that ends at e (a CR or LF before end) starts:
// CRLF is one line end.
const char* after_line_end(const char* e, const char* end) {
  return e + ((*e == '\r' && e + 1 < end && e[1] == '\n') ? 2 : 1);
}

// Calls fn(start, length) for each line of the text, lines ending at CR, LF or CRLF.
template <typename Fn>
void for_each_line(std::string_view text, Fn&& fn) {
  const char* const base = text.data();
  const char* const end = base + text.size();
  const char* p = base;
  while (p < end) {
    const char* e = find_line_end(p, end);
    fn(static_cast<size_t>(p - base), static_cast<size_t>(e - p));
    if (e == end) break;
    p = after_line_end(e, end);
  }
}

// The number of lines for_each_line calls back for: every LF, every CR not
// followed by LF, and a last line without an end. One pass without branches.
size_t count_lines(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t size = text.size();
  if (size == 0) return 0;
  size_t n = 0;
  for (size_t i = 0; i + 1 < size; ++i) n += (p[i] == '\n') | ((p[i] == '\r') & (p[i + 1] != '\n'));
  // The last byte is either a line end or ends a last line without one: one line either way.
  return n + 1;
}

template <bool Ascii, typename Wrap>
void classify_lines(Text& t, uint64_t id_bits, std::vector<DropLine>& out, uint64_t& made, Wrap wrap) {
  for_each_line(t.bytes, [&](size_t off, size_t len) {
    LineKind kind = classify<Ascii>(std::string_view(t.bytes.data() + off, len), nullptr);
    if (kind == LineKind::Section) t.sections.push_back(static_cast<uint32_t>(off));
    uint64_t w = 1 | (static_cast<uint64_t>(kind) << 1) | (std::min<uint64_t>(len, kLongLine) << kLenShift) |
                 (static_cast<uint64_t>(off) << kOffShift) | id_bits;
    out.push_back(wrap(w));
    ++made;
  });
}

}  // namespace

void parse_text(std::string text, SpaceRules rules, std::vector<DropLine>& out) {
  if (text.size() > kMaxOffset) throw FileError("文件过大");
  const size_t n = count_lines(text);
  if (n == 0) return;
  out.reserve(out.size() + n);
  auto* t = new Text;
  t->bytes = std::move(text);
  t->rules = rules;
  uint64_t id_bits;
  try {
    id_bits = static_cast<uint64_t>(texts().add(t)) << kIdShift;
  } catch (...) {
    delete t;
    throw;
  }
  // The lines made so far own the text even when making the rest fails.
  uint64_t made = 0;
  auto wrap = [](uint64_t w) { return DropLine(w); };
  try {
    if (rules == SpaceRules::Ascii) {
      classify_lines<true>(*t, id_bits, out, made, wrap);
    } else {
      classify_lines<false>(*t, id_bits, out, made, wrap);
    }
  } catch (...) {
    if (made == 0) {
      texts().remove(t->id);
      delete t;
    } else {
      t->refs.store(made, std::memory_order_release);
    }
    throw;
  }
  t->refs.store(made, std::memory_order_release);
}

namespace {
template <bool Ascii>
void scan_with(std::string_view text, std::vector<LineScan>& out) {
  for_each_line(text, [&](size_t off, size_t len) {
    LineScan& l = out.emplace_back();
    l.raw = text.substr(off, len);
    l.kind = classify<Ascii>(l.raw, &l.fields);
  });
}
}  // namespace

void scan_lines(std::string_view text, SpaceRules rules, std::vector<LineScan>& out) {
  out.clear();
  if (rules == SpaceRules::Ascii) {
    scan_with<true>(text, out);
  } else {
    scan_with<false>(text, out);
  }
}

size_t count_text_lines(std::string_view text) { return count_lines(text); }

bool LineCursor::next() {
  if (pos_ >= text_.size()) return false;
  const char* const base = text_.data();
  const char* const end = base + text_.size();
  const char* p = base + pos_;
  const char* e = find_line_end(p, end);
  line_ = LineScan{};
  line_.raw = std::string_view(p, static_cast<size_t>(e - p));
  line_.kind = rules_ == SpaceRules::Ascii ? classify<true>(line_.raw, &line_.fields)
                                           : classify<false>(line_.raw, &line_.fields);
  pos_ = e == end ? text_.size() : static_cast<size_t>(after_line_end(e, end) - base);
  return true;
}

}  // namespace lzk
