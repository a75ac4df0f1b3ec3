/*
 * Finds the #CHILD groups of a file, works out the odds inside them and tracks duplicate drops per
 * scope. The head parser feeds groups_of, a single pass over the lines that one template runs on
 * loaded lines, scanned lines or a streamed text. Its result gives each line a scope number, from
 * which the factor for a drop's own odds is looked up. DuplicateTracker takes the same scope
 * numbers as part of its key, so groups have to be found before drops are fed to it.
 */
#include "core/drop_groups.h"

#include <algorithm>
#include <functional>

#include "base/unicode_text.h"

namespace lzk {

bool is_group_head(std::string_view raw) {
  std::string_view t = trim(raw);
  if (t.size() < 6 || t[0] != '#') return false;
  static constexpr std::string_view kWord = "child";
  for (size_t i = 0; i < kWord.size(); ++i) {
    char c = t[1 + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kWord[i]) return false;
  }
  // The word must end here, so "#CHILDREN 1/3" is not a head.
  return t.size() == 6 || t[6] == ' ' || t[6] == '\t';
}

namespace {

bool blank_char(char c) { return c == ' ' || c == '\t'; }

// 1 to 9 ASCII digits at i.
bool read_digits(std::string_view s, size_t& i, int64_t& v) {
  v = 0;
  // The loop takes up to ten digits so that a number of ten or more is refused by the check below
  // instead of being cut to nine.
  size_t start = i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - start < 10) v = v * 10 + (s[i++] - '0');
  return i > start && i - start <= 9;
}

}  // namespace

std::optional<GroupHead> parse_group_head(std::string_view raw) {
  if (!is_group_head(raw)) return std::nullopt;
  // Offsets are counted in the untrimmed line so that with_group_odds can splice it. For "#CHILD
  // 1/3 RANDOM", odds_at is 7 and odds_len is 3.
  size_t i = raw.find('#') + 6;
  while (i < raw.size() && blank_char(raw[i])) ++i;
  GroupHead h;
  h.odds_at = i;
  if (!read_digits(raw, i, h.num)) return std::nullopt;
  if (i >= raw.size() || raw[i] != '/') return std::nullopt;
  ++i;
  if (!read_digits(raw, i, h.den)) return std::nullopt;
  // The denominator must end at a blank, a CR or the end of the line, so "1/3RANDOM" has no
  // readable odds.
  if (i < raw.size() && !blank_char(raw[i]) && raw[i] != '\r') return std::nullopt;
  h.odds_len = i - h.odds_at;
  std::string_view rest = trim(raw.substr(i));
  if (rest.size() >= 6) {
    std::string word = ascii_lower(rest.substr(0, 6));
    // RANDOM may touch a following "[", but a longer word such as "RANDOMLY" stays in the
    // condition.
    if (word == "random" && (rest.size() == 6 || blank_char(rest[6]) || rest[6] == '[')) {
      h.random = true;
      rest = trim(rest.substr(6));
    }
  }
  h.condition = std::string(rest);
  return h;
}

std::string with_group_odds(std::string_view raw, int64_t num, int64_t den) {
  auto h = parse_group_head(raw);
  if (!h) return std::string(raw);
  std::string out(raw.substr(0, h->odds_at));
  out += std::to_string(num) + "/" + std::to_string(den);
  out += raw.substr(h->odds_at + h->odds_len);
  return out;
}

// Odds of 1/3 with four members give 1/12, and 5/2 is capped at 1 before the division. A group
// without members or with unusable odds gives 0.
double DropGroup::member_factor() const {
  if (members.empty() || odds.den <= 0 || odds.num < 0) return 0.0;
  const double g = std::min(1.0, static_cast<double>(odds.num) / static_cast<double>(odds.den));
  return g / static_cast<double>(members.size());
}

bool FileGroups::structure(size_t line) const {
  const DropGroup* g = group_of(line);
  // The flags are tested first because open and close are 0 until found, which is also a valid
  // line index.
  return g && ((g->opened && g->open == line) || (g->closed && g->close == line));
}

const DropGroup* FileGroups::head_at(size_t line) const {
  // Groups are stored in ascending head order, so the search can stop at the first head past the
  // line.
  for (const auto& g : groups) {
    if (g.head == line) return g.opened ? &g : nullptr;
    if (g.head > line) break;
  }
  return nullptr;
}

namespace {

// The lines of a loaded file, or of a text read once for a summary.
struct FileLines {
  const std::vector<DropLine>& lines;
  size_t size() const { return lines.size(); }
  LineKind kind(size_t i) const { return lines[i].kind(); }
  std::string_view raw(size_t i) const { return lines[i].raw(); }
};
struct ScannedLines {
  const std::vector<LineScan>& lines;
  size_t size() const { return lines.size(); }
  LineKind kind(size_t i) const { return lines[i].kind; }
  std::string_view raw(size_t i) const { return lines[i].raw; }
};

// A text too large to keep a record of every line: read again line by line,
// in order (how groups_of asks for them).
struct StreamedLines {
  size_t count;
  // Mutable because reading a line moves the cursor even though the accessors are const.
  mutable LineCursor cursor;
  size_t size() const { return count; }
  LineKind kind(size_t i) const { return cursor.at(i).kind; }
  std::string_view raw(size_t i) const { return cursor.at(i).raw; }
};

template <typename Lines>
FileGroups groups_of(const Lines& lines) {
  FileGroups out;
  // Both pointers aim into out.groups, which may reallocate on push_back. That is harmless because
  // heads are accepted only while no group is open, and pending is set again after each push.
  DropGroup* pending = nullptr;  // a head whose "(" has not come yet
  DropGroup* open = nullptr;
  for (size_t i = 0; i < lines.size(); ++i) {
    const LineKind kind = lines.kind(i);
    // Blank lines leave pending alone, so "(" may follow its head after empty lines.
    if (kind == LineKind::Blank) {
      if (open && !out.scope.empty()) out.scope[i] = open->number;
      continue;
    }
    if (kind == LineKind::Comment && !open) {
      if (auto head = parse_group_head(lines.raw(i))) {
        // The scope table is made at the first head; a file without groups keeps it empty, which
        // scope_of reads as 0.
        if (out.scope.empty()) out.scope.assign(lines.size(), 0);
        DropGroup g;
        g.number = static_cast<uint32_t>(out.groups.size() + 1);
        g.head = i;
        g.odds = std::move(*head);
        out.groups.push_back(std::move(g));
        pending = &out.groups.back();
        continue;
      }
    }
    if (kind == LineKind::Other) {
      const std::string_view t = trim(lines.raw(i));
      if (t == "(" && pending) {
        pending->opened = true;
        pending->open = i;
        open = pending;
        pending = nullptr;
        out.scope[i] = open->number;
        continue;
      }
      // Groups do not nest: the first ")" closes the open group, and a "(" inside it is treated as
      // an ordinary line.
      if (t == ")" && open) {
        open->closed = true;
        open->close = i;
        out.scope[i] = open->number;
        open = nullptr;
        continue;
      }
    }
    // Any other line between a head and its "(" cancels the head; the group stays listed with
    // opened false. A group that is never closed runs to the end of the file.
    pending = nullptr;
    if (open) {
      out.scope[i] = open->number;
      if (kind == LineKind::Drop) open->members.push_back(i);
    }
  }
  return out;
}

}  // namespace

FileGroups find_groups(const DropFile& file) { return groups_of(FileLines{file.lines}); }

FileGroups find_groups(const std::vector<LineScan>& lines) { return groups_of(ScannedLines{lines}); }

FileGroups find_groups(std::string_view text, SpaceRules rules) {
  return groups_of(StreamedLines{count_text_lines(text), LineCursor(text, rules)});
}

std::optional<double> effective_percent(const DropLine& line, double factor) {
  auto p = line.percent();
  if (!p) return std::nullopt;
  return *p * factor;
}

// Own odds of 1/10 with a factor of 1/12 give 1/120.
std::optional<double> effective_probability(const DropLine& line, double factor) {
  const DropFields f = line.fields();
  if (f.den <= 0) return std::nullopt;
  return static_cast<double>(f.num) / static_cast<double>(f.den) * factor;
}

bool same_drop(const DropFields& a, const DropFields& b) {
  return a.num == b.num && a.den == b.den && a.count == b.count && a.extra == b.extra;
}

DuplicateTracker::DuplicateTracker(size_t expected_lines) { reset(expected_lines); }

void DuplicateTracker::reset(size_t expected_lines) {
  // The size is a power of two so that a mask can replace the modulo. 300 expected lines give 1024
  // slots, which is also the largest starting size.
  size_t cap = 16;
  while (cap < std::min<size_t>(expected_lines, 512) * 2) cap <<= 1;
  slots_.assign(cap, kEmpty);
  hashes_.clear();
  scopes_.clear();
  first_.clear();
  state_.clear();
  faulty_ = 0;
}

uint32_t DuplicateTracker::add(uint32_t scope, const DropFields& f) {
  return add(scope, f, item_hash(f.item));
}

uint32_t DuplicateTracker::add(uint32_t scope, const DropFields& f, size_t hash) {
  size_t mask = slots_.size() - 1;
  // Mixing in the scope starts the same item at different slots for different groups; the
  // comparison below still checks scope and name exactly.
  const size_t h0 = hash ^ (static_cast<size_t>(scope) * 0x9E3779B97F4A7C15ull);
  size_t h = h0 & mask;
  while (slots_[h] != kEmpty) {
    const uint32_t k = slots_[h];
    if (hashes_[k] == h0 && scopes_[k] == scope && first_[k].item == f.item) {
      // A key is counted once, however many lines differ: 1/10, 1/10, 1/20, 1/30 adds one to
      // faulty_.
      if (state_[k] == 1 && !same_drop(first_[k], f)) {
        state_[k] = 2;
        ++faulty_;
      }
      return k;
    }
    h = (h + 1) & mask;
  }
  // Kept at most half full, so probing meets an empty slot and ends. With 16 slots the ninth key
  // triggers growth, after which the old position is void and must be probed again.
  if ((first_.size() + 1) * 2 > slots_.size()) {
    grow();
    mask = slots_.size() - 1;
    h = h0 & mask;
    while (slots_[h] != kEmpty) h = (h + 1) & mask;
  }
  const auto k = static_cast<uint32_t>(first_.size());
  slots_[h] = k;
  hashes_.push_back(h0);
  scopes_.push_back(scope);
  first_.push_back(f);
  state_.push_back(1);
  return k;
}

void DuplicateTracker::grow() {
  slots_.assign(slots_.size() * 2, kEmpty);
  const size_t mask = slots_.size() - 1;
  // Only the slot table is rebuilt, so key numbers already returned stay valid. Stored keys are
  // distinct, so no comparison is needed.
  for (uint32_t i = 0; i < first_.size(); ++i) {
    size_t h = hashes_[i] & mask;
    while (slots_[h] != kEmpty) h = (h + 1) & mask;
    slots_[h] = i;
  }
}

}  // namespace lzk
