/*
 * Rewrites drop odds in place and counts the lines that really changed. The whole-file functions
 * first call find_groups, then send each plain drop line to scale_line or scale_odds and each
 * group to scale_group_head, so a member line is never scaled by itself. Only the odds on existing
 * lines are replaced, which keeps the line indices held by the groups valid during the loop.
 */
#include "core/bulk_scale.h"

#include <cmath>
#include <set>

namespace lzk {

namespace {
// Reports a change only if the resulting pair differs, so a factor that rounds back to the same
// odds leaves the line's text untouched and uncounted.
bool scale_odds(DropLine& line, const DropFields& f, double mult) {
  auto [n, d] = scale_drop(f.num, f.den, mult);
  if (n == f.num && d == f.den) return false;
  line.set_odds(n, d);
  return true;
}

// Orders the tiers for comparison; an unknown tier ranks 0, the same as normal.
int tier_rank(std::string_view tier) {
  if (tier == "ultimate") return 4;
  if (tier == "mid") return 3;
  if (tier == "currency") return 2;
  if (tier == "consumable") return 1;
  return 0;
}
}  // namespace

bool scale_line(DropLine& line, double mult) { return scale_odds(line, line.fields(), mult); }

bool scale_group_head(DropLine& head, double mult) {
  // A line that does not parse as a group head is left alone and counts as unchanged.
  auto h = parse_group_head(head.raw());
  if (!h) return false;
  auto [n, d] = scale_drop(h->num, h->den, mult);
  if (n == h->num && d == h->den) return false;
  head.set_raw(with_group_odds(head.raw(), n, d));
  return true;
}

std::string_view group_tier(const DropFile& file, const DropGroup& group) {
  // An empty group, or one whose members all rank 0, stays normal.
  std::string_view best = "normal";
  for (size_t i : group.members) {
    std::string_view t = classify_item(file.lines[i].item());
    if (tier_rank(t) > tier_rank(best)) best = t;
  }
  return best;
}

int64_t scale_file(DropFile& file, double mult) {
  const FileGroups groups = find_groups(file);
  int64_t changed = 0;
  for (size_t i = 0; i < file.lines.size(); ++i) {
    DropLine& l = file.lines[i];
    if (groups.head_at(i)) {
      changed += scale_group_head(l, mult);
    } else if (l.is_drop() && !groups.group_of(i)) {
      changed += scale_line(l, mult);
    }
  }
  return changed;
}

int64_t scale_file_lines(DropFile& file, const std::vector<size_t>& lines, double mult) {
  const FileGroups groups = find_groups(file);
  // A set, so a group with several chosen members is still scaled once. Plain lines have no such
  // guard: an index given twice is scaled twice.
  std::set<size_t> heads;
  int64_t changed = 0;
  for (size_t i : lines) {
    if (i >= file.lines.size() || !file.lines[i].is_drop()) continue;
    if (const DropGroup* g = groups.group_of(i)) {
      if (groups.head_at(g->head)) heads.insert(g->head);
    } else {
      changed += scale_line(file.lines[i], mult);
    }
  }
  for (size_t h : heads) changed += scale_group_head(file.lines[h], mult);
  return changed;
}

int64_t scale_file_keyword(DropFile& file, std::string_view keyword, double mult) {
  if (keyword.empty()) return 0;
  // Rows are collected before anything is scaled, and each index enters once, as scale_file_lines
  // needs.
  std::vector<size_t> rows;
  for (size_t i = 0; i < file.lines.size(); ++i) {
    const DropLine& l = file.lines[i];
    if (l.is_drop() && l.item().find(keyword) != std::string_view::npos) rows.push_back(i);
  }
  return scale_file_lines(file, rows, mult);
}

int64_t apply_scheme(DropFile& file, const Scheme& scheme, bool near_one_stays) {
  const FileGroups groups = find_groups(file);
  int64_t changed = 0;
  // The negated comparison also skips a NaN factor. With the flag set, 1.0005 is skipped and 1.01
  // is applied.
  auto skip = [&](double mult) { return near_one_stays && !(std::fabs(mult - 1) > 0.001); };
  for (size_t i = 0; i < file.lines.size(); ++i) {
    DropLine& l = file.lines[i];
    if (const DropGroup* g = groups.head_at(i)) {
      const double mult = scheme.factor_for(group_tier(file, *g));
      if (!skip(mult)) changed += scale_group_head(l, mult);
      continue;
    }
    if (!l.is_drop() || groups.group_of(i)) continue;
    const DropFields f = l.fields();
    const double mult = scheme.factor_for(classify_item(f.item));
    if (skip(mult)) continue;
    changed += scale_odds(l, f, mult);
  }
  return changed;
}

}  // namespace lzk
