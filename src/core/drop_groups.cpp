#include "core/drop_groups.h"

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
  return t.size() == 6 || t[6] == ' ' || t[6] == '\t';
}

uint32_t GroupTracker::feed(const DropLine& line) {
  const LineKind kind = line.kind();
  if (kind == LineKind::Blank) return open_;
  if (kind == LineKind::Comment) {
    if (!open_ && is_group_head(line.raw())) pending_ = true;
    return open_;
  }
  if (kind == LineKind::Other) {
    std::string_view t = trim(line.raw());
    if (t == "(" && pending_ && !open_) {
      pending_ = false;
      open_ = ++groups_;
      return open_;
    }
    if (t == ")" && open_) {
      uint32_t g = open_;
      open_ = 0;
      return g;
    }
  }
  pending_ = false;
  return open_;
}

bool same_drop(const DropFields& a, const DropFields& b) {
  return a.num == b.num && a.den == b.den && a.count == b.count && a.extra == b.extra;
}

DuplicateTracker::DuplicateTracker(size_t expected_lines) {
  size_t cap = 16;
  while (cap < std::min<size_t>(expected_lines, 512) * 2) cap <<= 1;
  slots_.assign(cap, kEmpty);
}

uint32_t DuplicateTracker::add(uint32_t scope, const DropFields& f) {
  return add(scope, f, std::hash<std::string_view>()(f.item));
}

uint32_t DuplicateTracker::add(uint32_t scope, const DropFields& f, size_t hash) {
  size_t mask = slots_.size() - 1;
  const size_t h0 = hash ^ (static_cast<size_t>(scope) * 0x9E3779B97F4A7C15ull);
  size_t h = h0 & mask;
  while (slots_[h] != kEmpty) {
    const uint32_t k = slots_[h];
    if (hashes_[k] == h0 && scopes_[k] == scope && first_[k].item == f.item) {
      if (state_[k] == 1 && !same_drop(first_[k], f)) {
        state_[k] = 2;
        ++faulty_;
      }
      return k;
    }
    h = (h + 1) & mask;
  }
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
  for (uint32_t i = 0; i < first_.size(); ++i) {
    size_t h = hashes_[i] & mask;
    while (slots_[h] != kEmpty) h = (h + 1) & mask;
    slots_[h] = i;
  }
}

std::vector<uint32_t> line_scopes(const DropFile& file) {
  std::vector<uint32_t> out;
  out.reserve(file.lines.size());
  GroupTracker g;
  for (const auto& l : file.lines) out.push_back(g.feed(l));
  return out;
}

}  // namespace lzk
