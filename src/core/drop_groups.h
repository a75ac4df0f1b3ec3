// Drop groups and duplicates. Real drop files hold groups: a line
// "#CHILD 1/3 RANDOM" followed by member lines between "(" and ")"; a kill
// yields at most one member. Two drop lines name the same drop only when they
// stand in the same scope (outside groups, or inside the same group), so
// duplicates are found per scope.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/drop_file.h"

namespace lzk {

// "#CHILD n/m [RANDOM] [condition]": the odds of a group and the rest of
// its head line. `odds_at`/`odds_len` locate "n/m" in the line.
struct GroupHead {
  int64_t num = 0;
  int64_t den = 0;
  bool random = false;
  std::string condition;  // what follows the odds and RANDOM, trimmed
  size_t odds_at = 0;
  size_t odds_len = 0;
};
// "#CHILD …" (letters in any case, after leading blanks).
bool is_group_head(std::string_view raw);
// The head's odds and the rest; no value when the line is not a head or has
// no readable odds.
std::optional<GroupHead> parse_group_head(std::string_view raw);
// The head line with other odds; every other byte (tabs, RANDOM, the
// condition) as it was. The line unchanged when it has no odds to replace.
std::string with_group_odds(std::string_view raw, int64_t num, int64_t den);

struct DropGroup {
  uint32_t number = 0;  // 1, 2, … in file order
  size_t head = 0;      // line index of the #CHILD line
  bool opened = false;  // its "(" line was found
  bool closed = false;  // and its ")" line
  size_t open = 0, close = 0;
  GroupHead odds;
  std::vector<size_t> members;  // drop lines between the brackets
  // min(1, group odds) ÷ members: what a member's own odds are multiplied by.
  double member_factor() const;
};

// The groups of a file and the scope of each line.
struct FileGroups {
  std::vector<DropGroup> groups;
  std::vector<uint32_t> scope;  // per line: 0 outside groups, else the group's number; empty when no group
  bool empty() const { return groups.empty(); }
  uint32_t scope_of(size_t line) const { return scope.empty() ? 0 : scope[line]; }
  const DropGroup* group_of(size_t line) const {
    const uint32_t s = scope_of(line);
    return s ? &groups[s - 1] : nullptr;
  }
  // What a drop line's own odds are multiplied by to give the odds it drops
  // with: 1 outside groups.
  double factor(size_t line) const {
    const DropGroup* g = group_of(line);
    return g ? g->member_factor() : 1.0;
  }
  // The "(" or ")" line of a group: structure, not a faulty line.
  bool structure(size_t line) const;
  // The #CHILD line of a group that has its "(" line (a group without one
  // has no members and is left alone).
  const DropGroup* head_at(size_t line) const;
};
FileGroups find_groups(const DropFile& file);
FileGroups find_groups(const std::vector<LineScan>& lines);
// The same on a text, reading its lines one by one.
FileGroups find_groups(std::string_view text, SpaceRules rules);

// The probability a drop line really drops with (own odds × group factor);
// no value when its denominator is 0 or less.
std::optional<double> effective_probability(const DropLine& line, double factor);
// The same as a percentage, for every drop line with den ≠ 0 (as percent()).
std::optional<double> effective_percent(const DropLine& line, double factor);

// A hash of an item name for the tables below: names are short, so eight
// bytes at a time and a final mix (the tables use the low bits).
inline size_t item_hash(std::string_view s) {
  uint64_t h = 0x9E3779B97F4A7C15ull ^ s.size();
  size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    h = (h ^ w) * 0xBF58476D1CE4E5B9ull;
    h ^= h >> 31;
  }
  uint64_t tail = 0;
  for (size_t k = 0; i + k < s.size(); ++k) tail |= static_cast<uint64_t>(static_cast<unsigned char>(s[i + k])) << (8 * k);
  h = (h ^ tail) * 0x94D049BB133111EBull;
  return static_cast<size_t>(h ^ (h >> 29));
}

// Finds items that are dropped twice in one scope. Lines with the same
// (trimmed) item name in the same scope are duplicates unless they are
// identical repeats — same odds, count and extra text — which is how real
// files drop several of one item or weight a group member.
class DuplicateTracker {
 public:
  explicit DuplicateTracker(size_t expected_lines = 16);
  // Forgets every line, keeping the storage, for the next file.
  void reset(size_t expected_lines);
  // Feeds a drop line of the file, in file order; returns the number of its
  // (scope, item) key in first-met order. `hash` is item_hash of the item.
  uint32_t add(uint32_t scope, const DropFields& f, size_t hash);
  uint32_t add(uint32_t scope, const DropFields& f);
  // The key has lines that differ from its first one.
  bool faulty(uint32_t key) const { return state_[key] == 2; }
  size_t faulty_count() const { return faulty_; }
  size_t keys() const { return first_.size(); }
  std::string_view item(uint32_t key) const { return first_[key].item; }
  uint32_t scope(uint32_t key) const { return scopes_[key]; }
  // The fields of the key's first line.
  const DropFields& first(uint32_t key) const { return first_[key]; }

 private:
  void grow();
  static constexpr uint32_t kEmpty = UINT32_MAX;
  std::vector<uint32_t> slots_;
  std::vector<size_t> hashes_;
  std::vector<uint32_t> scopes_;
  std::vector<DropFields> first_;
  std::vector<uint8_t> state_;  // 1: identical so far, 2: differing lines
  size_t faulty_ = 0;
};

// Two drop lines repeat each other exactly: odds, count and extra text.
bool same_drop(const DropFields& a, const DropFields& b);


}  // namespace lzk
