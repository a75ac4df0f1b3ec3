// Drop groups and duplicates. Real drop files hold groups: a line
// "#CHILD 1/3 RANDOM" followed by member lines between "(" and ")"; a kill
// yields at most one member. Two drop lines name the same drop only when they
// stand in the same scope (outside groups, or inside the same group), so
// duplicates are found per scope.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/drop_file.h"

namespace lzk {

// Follows the group structure line by line. Scope 0 is outside every group;
// groups are numbered 1, 2, … in file order.
class GroupTracker {
 public:
  // The scope the line stands in (a "(" or ")" line belongs to its group).
  uint32_t feed(const DropLine& line);
  uint32_t groups() const { return groups_; }

 private:
  bool pending_ = false;  // a #CHILD line was seen, its "(" not yet
  uint32_t open_ = 0;
  uint32_t groups_ = 0;
};

// "#CHILD …" (letters in any case, after leading blanks).
bool is_group_head(std::string_view raw);

// Finds items that are dropped twice in one scope. Lines with the same
// (trimmed) item name in the same scope are duplicates unless they are
// identical repeats — same odds, count and extra text — which is how real
// files drop several of one item or weight a group member.
class DuplicateTracker {
 public:
  explicit DuplicateTracker(size_t expected_lines = 16);
  // Feeds a drop line of the file, in file order; returns the number of its
  // (scope, item) key in first-met order. `hash` is std::hash of the item.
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

// The scope of every line of the file.
std::vector<uint32_t> line_scopes(const DropFile& file);

}  // namespace lzk
