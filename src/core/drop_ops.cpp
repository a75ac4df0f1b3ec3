/*
 * Carries out edits on drop lines held in memory: setting fields, deleting, adding, copying,
 * scaling, and adjusting by keyword or preset scheme. Input text is checked first, then the
 * DropLine objects are changed in place, and a Result or a count goes back for the message. No
 * code here saves a file or marks one as changed, so that is left to the caller. Lines are passed
 * as pointers into DropFile::lines, so pointers taken earlier cannot be used after lines are
 * inserted or deleted.
 */
#include "core/drop_ops.h"

#include "core/drop_groups.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <unordered_set>

#include "base/platform.h"
#include "core/bulk_scale.h"
#include "core/drop_stats.h"
#include "base/unicode_text.h"

namespace lzk {

std::string format_factor(double f) {
  // The shortest text that reads back as the same double, as a person writes it.
  char buf[64];
  // Seventeen significant digits read any finite double back exactly, so the loop ends with a
  // faithful text there at the latest.
  for (int prec = 1; prec <= 17; ++prec) {
    std::snprintf(buf, sizeof buf, "%.*g", prec, f);
    if (std::strtod(buf, nullptr) == f) break;
  }
  std::string s = buf;
  if (s.find_first_of("e") != std::string::npos) {
    // Exponent forms: write the plain decimal instead.
    std::snprintf(buf, sizeof buf, "%.17f", f);
    // 20 shows the path: one digit gives "2e+01", which reads back as 20, so it is rewritten as
    // "20.00000000000000000", stripped to "20." and completed to "20.0" below.
    s = buf;
    while (s.size() > 1 && s.back() == '0') s.pop_back();
  }
  if (s.find('.') == std::string::npos && s.find("inf") == std::string::npos && s.find("nan") == std::string::npos) {
    s += ".0";
  } else if (s.back() == '.') {
    s += "0";
  }
  return s;
}

namespace {

bool has_space(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (space_len_at(s, i)) return true;
  }
  return false;
}

std::string too_long_den(const char* what) {
  return format("%s不能超过 %lld", what, static_cast<long long>(MAX_ODDS));
}

}  // namespace

// A field that is empty after trimming means "leave this one alone", so one call can change just
// the count of many lines. Blanks and the upper limit are checked before the loop, so those
// refusals change nothing.
Result apply_edit(const std::vector<DropLine*>& lines, const std::string& item, const std::string& den,
                    const std::string& count) {
  Result r;
  if (lines.empty()) {
    return Result::warning("请先在表格中选中要修改的行");
  }
  std::string it(trim(item)), dn(trim(den)), ct(trim(count));
  // The fields of a drop line are blank-separated: a name with a space would
  // be read back as a name and a count.
  if (has_space(it)) {
    return Result::error("物品名不能包含空格");
  }
  if (has_space(ct)) {
    return Result::error("数量不能包含空格");
  }
  // A denominator past nine digits could not be read back from the file:
  // refused before any line changes.
  if (auto v = read_whole(dn); v && *v > MAX_ODDS) {
    return Result::error(too_long_den("概率分母"));
  }
  for (DropLine* l : lines) {
    if (!it.empty()) l->set_item(it);
    if (!dn.empty()) {
      auto v = read_whole(dn);
      if (!v) {
        return Result::error("概率分母必须是正整数");
      }
      if (*v > 0) l->set_den(*v);
    }
    if (!ct.empty()) l->set_count(ct);
  }
  r.ok = true;
  r.count = static_cast<int64_t>(lines.size());
  r.message = format("已应用修改到 %d 条掉落", static_cast<int>(lines.size()));
  return r;
}

// Lines are told apart by address, not content, so an identical twin of a selected line stays.
// This works during the erase because remove_if tests the positions in order and moves kept lines
// only to earlier ones: the address tested is still the one the caller selected.
int64_t delete_lines(DropFile& file, const std::vector<DropLine*>& lines) {
  std::unordered_set<const DropLine*> gone(lines.begin(), lines.end());
  auto before = file.lines.size();
  file.lines.erase(std::remove_if(file.lines.begin(), file.lines.end(),
                                  [&](const DropLine& l) { return gone.count(&l) > 0; }),
                   file.lines.end());
  return static_cast<int64_t>(before - file.lines.size());
}

// Unlike in apply_edit, an empty name or a denominator of 0 is an error, since a new line has no
// old value to keep. The checks all precede the append.
Result add_drop(DropFile& file, const std::string& item, const std::string& den, const std::string& count) {
  Result r;
  std::string it(trim(item));
  if (it.empty()) {
    return Result::warning("物品名不能为空");
  }
  if (has_space(it)) {
    return Result::error("物品名不能包含空格");
  }
  auto d = read_whole(den);
  if (!d || *d <= 0) {
    return Result::error("分母必须是正整数");
  }
  if (*d > MAX_ODDS) {
    return Result::error(too_long_den("分母"));
  }
  std::string ct(trim(count));
  if (ct.empty()) ct = "1";
  file.lines.emplace_back(LineKind::Drop, 1, *d, it, ct, "", "", "");
  r.ok = true;
  r.count = 1;
  r.message = format("已新增掉落：%s  1/%lld ×%s（%s）", it.c_str(), static_cast<long long>(*d), ct.c_str(),
                     std::string(tier_name(classify_item(it))).c_str());
  return r;
}

// Copies first, because the insert shifts the lines the pointers lead to. With A B C in the file
// and A and C selected, the reversed copies are C A and the result is A C A B C. Returns 0 and
// changes nothing if the first selected line is not in this file.
int64_t duplicate_lines(DropFile& file, const std::vector<DropLine*>& lines) {
  if (lines.empty()) return 0;
  std::vector<DropLine> copies;
  for (const DropLine* l : lines) copies.push_back(*l);
  // Position of the first selected line in the file.
  size_t pos = 0;
  for (; pos < file.lines.size(); ++pos) {
    if (&file.lines[pos] == lines.front()) break;
  }
  if (pos == file.lines.size()) return 0;
  // Each copy goes right after that line, so later copies push earlier ones down.
  std::vector<DropLine> ordered(copies.rbegin(), copies.rend());
  file.lines.insert(file.lines.begin() + static_cast<std::ptrdiff_t>(pos) + 1, ordered.begin(), ordered.end());
  return static_cast<int64_t>(copies.size());
}

// A denominator outside the range is moved to the nearest limit instead of refused: 0 gives 1/1.
int64_t set_odds(const std::vector<DropLine*>& lines, int64_t den) {
  den = std::clamp<int64_t>(den, 1, MAX_ODDS);
  for (DropLine* l : lines) l->set_odds(1, den);
  return static_cast<int64_t>(lines.size());
}

// The two sets remove duplicate names across files and keep them sorted. The limit spans both:
// with 8, six prefix matches leave room for two names that contain the keyword further in.
std::vector<std::string> suggest_items(const std::vector<DropFile>& files, const std::string& keyword, size_t limit) {
  std::string kw(trim(keyword));
  std::vector<std::string> out;
  if (kw.empty()) return out;
  std::set<std::string> prefix, inner;
  for (const auto& f : files) {
    for (const auto& l : f.lines) {
      if (!l.is_drop()) continue;
      std::string_view item = l.item();
      if (item.find(kw) == std::string_view::npos) continue;
      (item.starts_with(kw) ? prefix : inner).emplace(item);
    }
  }
  for (const auto* group : {&prefix, &inner}) {
    for (const auto& name : *group) {
      if (out.size() >= limit) return out;
      out.push_back(name);
    }
  }
  return out;
}

Result read_multiplier(const std::string& text, double& mult) {
  Result r;
  auto v = read_real(text);
  if (!v) {
    return Result::error("倍率必须是数字，如 2 / 0.5");
  }
  if (*v <= 0) {
    return Result::error("倍率必须大于 0");
  }
  mult = *v;
  r.ok = true;
  return r;
}

int64_t scale_lines(const std::vector<DropLine*>& lines, double mult) {
  int64_t changed = 0;
  for (DropLine* l : lines) changed += scale_line(*l, mult);
  return changed;
}

namespace {

// Calls `use(file index, line)` for every drop line whose item contains the
// trimmed keyword (none for an empty keyword).
template <typename Files, typename Use>
void for_each_keyword_match(Files& files, const std::string& keyword, Use use) {
  std::string kw(trim(keyword));
  if (kw.empty()) return;
  for (size_t i = 0; i < files.size(); ++i) {
    for (auto& l : files[i].lines) {
      if (l.is_drop() && l.item().find(kw) != std::string_view::npos) use(i, l);
    }
  }
}

}  // namespace

// The pointers lead into the files' own lines, so keyword_adjust_line can change them directly.
std::vector<KeywordMatch> keyword_matches(std::vector<DropFile>& files, const std::string& keyword) {
  std::vector<KeywordMatch> out;
  for_each_keyword_match(files, keyword, [&](size_t i, DropLine& l) { out.push_back({i, &l}); });
  return out;
}

KeywordCount count_keyword_matches(const std::vector<DropFile>& files, const std::string& keyword) {
  KeywordCount out;
  // No file has this index, so the first match counts as a new file. Matches arrive file by file,
  // hence a change of index is enough: matches in files 0, 0 and 2 give 3 lines in 2 files.
  size_t last = files.size();
  for_each_keyword_match(files, keyword, [&](size_t i, const DropLine&) {
    ++out.lines;
    if (i != last) ++out.files;
    last = i;
  });
  return out;
}

std::string keyword_preview(const std::vector<DropFile>& files, const std::string& keyword) {
  std::string kw(trim(keyword));
  if (kw.empty()) return "";
  std::vector<std::string> details;
  int64_t lines = 0, members = 0;
  for (const auto& f : files) {
    int64_t n = 0, in_groups = 0;
    const FileGroups groups = find_groups(f);
    for (size_t i = 0; i < f.lines.size(); ++i) {
      const DropLine& l = f.lines[i];
      if (!l.is_drop() || l.item().find(kw) == std::string_view::npos) continue;
      ++n;
      in_groups += groups.group_of(i) != nullptr;
    }
    if (n) {
      std::string name = platform::path_to_utf8(platform::path_from_utf8(f.path()).filename());
      details.push_back(in_groups ? format("  %s：%d条（其中分组成员%d条）", name.c_str(), static_cast<int>(n),
                                           static_cast<int>(in_groups))
                                  : format("  %s：%d条", name.c_str(), static_cast<int>(n)));
      lines += n;
      members += in_groups;
    }
  }
  if (details.empty()) return format("未找到物品名包含「%s」的掉落记录", kw.c_str());
  std::string out = format("关键词「%s」匹配：%d个文件 / %d条掉落\n", kw.c_str(), static_cast<int>(details.size()),
                           static_cast<int>(lines));
  // Members of #CHILD groups are adjusted on their own line: the group's odds stay.
  if (members) out += format("其中 %d 条是 #CHILD 分组成员（调整成员自身的概率，分组概率不变）\n", static_cast<int>(members));
  out += "\n";
  for (size_t i = 0; i < details.size() && i < 30; ++i) {
    if (i) out += "\n";
    out += details[i];
  }
  if (details.size() > 30) out += format("\n  ...还有%d个文件", static_cast<int>(details.size() - 30));
  return out;
}

namespace {
// A value truncated toward zero, at most the largest denominator.
int64_t truncated(double value) {
  // The limits are compared as doubles before the cast, since converting a double outside the
  // int64_t range is undefined. 2.9 gives 2 and -2.9 gives -2.
  double t = std::trunc(value);
  if (t > static_cast<double>(MAX_ODDS)) return MAX_ODDS;
  if (t < -9.0e18) return INT64_MIN;
  return static_cast<int64_t>(t);
}
}  // namespace

std::string keyword_action(KeywordMode mode, double value) {
  if (mode == KeywordMode::Fixed) return format("固定为1/%lld", static_cast<long long>(truncated(value)));
  return value < 1 ? "降低" : "提高";
}

void keyword_adjust_line(DropLine& line, KeywordMode mode, double value) {
  if (mode == KeywordMode::Fixed) {
    line.set_odds(1, std::max<int64_t>(1, truncated(value)));
    return;
  }
  // Written as a negation so that NaN is turned away too, along with zero and negative factors.
  if (!(value > 0)) return;
  // Round half to even, like the rest of the odds arithmetic.
  double d = std::nearbyint(static_cast<double>(line.den()) / value);
  // Dividing the denominator raises the odds: 100 with factor 2 becomes 50. A tie goes to the even
  // number, so 5 / 2 = 2.5 gives 2. 10 with factor 40 gives 0.25, rounds to 0 and is lifted to 1
  // below.
  int64_t den = d > static_cast<double>(MAX_ODDS) ? MAX_ODDS : static_cast<int64_t>(d);
  line.set_den(std::max<int64_t>(1, den));
}

std::string scheme_preview(const std::string& name) {
  const Scheme* s = find_scheme(name);
  if (!s) s = &SCHEMES.front();
  return "  货币类   ×" + format_factor(s->factor_for("currency")) + "\n  消耗品   ×" +
         format_factor(s->factor_for("consumable")) + "\n  普通物品 ×" + format_factor(s->factor_for("normal")) +
         "\n  中档装备 ×" + format_factor(s->factor_for("mid")) + "\n  终极装备 ×" +
         format_factor(s->factor_for("ultimate"));
}

// Returns ascending indexes into `files`. A missing or outdated current index, an empty keyword
// and an unknown scope all yield an empty list, so an empty keyword does not mean all files. Names
// are compared in lower case.
std::vector<size_t> scheme_targets(const std::vector<DropFile>& files, std::optional<size_t> current,
                                   const std::string& scope, const std::string& keyword) {
  std::vector<size_t> out;
  if (scope == "current") {
    if (current && *current < files.size()) out.push_back(*current);
  } else if (scope == "all") {
    for (size_t i = 0; i < files.size(); ++i) out.push_back(i);
  } else if (scope == "match") {
    std::string kw = unicode_lower(trim(keyword));
    if (kw.empty()) return out;
    for (size_t i = 0; i < files.size(); ++i) {
      if (unicode_lower(files[i].name()).find(kw) != std::string::npos) out.push_back(i);
    }
  }
  return out;
}

// `targets` must hold valid indexes, as they are used unchecked; a repeated one would be adjusted
// and counted twice.
std::pair<int64_t, int64_t> apply_scheme_files(std::vector<DropFile>& files, const std::vector<size_t>& targets,
                                               const Scheme& scheme, bool near_one_stays) {
  int64_t adjusted = 0, total = 0;
  for (size_t i : targets) {
    total += static_cast<int64_t>(files[i].count_drops());
    adjusted += apply_scheme(files[i], scheme, near_one_stays);
  }
  return {adjusted, total};
}

uint64_t lines_fingerprint(const DropFile& file) {
  // FNV-1a over every field of every line.
  uint64_t h = 1469598103934665603ull;
  auto mix = [&](std::string_view s) {
    for (unsigned char c : s) {
      h ^= c;
      h *= 1099511628211ull;
    }
    // Closes a field with a byte that UTF-8 text never contains, so "ab" + "c" and "a" + "bc" are
    // mixed differently.
    h ^= 0xFF;
    h *= 1099511628211ull;
  };
  auto mix_int = [&](int64_t v) { mix(std::string_view(reinterpret_cast<const char*>(&v), sizeof v)); };
  for (const auto& l : file.lines) {
    const DropFields f = l.fields();
    mix_int(static_cast<int64_t>(l.kind()));
    mix_int(f.num);
    mix_int(f.den);
    mix(f.item);
    mix(f.count);
    mix(f.extra);
    mix(l.raw());
    mix(l.section());
  }
  return h;
}

}  // namespace lzk
