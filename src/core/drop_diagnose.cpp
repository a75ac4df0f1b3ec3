/*
 * Checks loaded drop files and reports what it finds as text, repairs them in memory, and lists
 * and restores their backups on disk. Diagnosis and repair both use find_groups, so that repeats
 * are judged within one group scope and a line's odds include its group's factor. Repair changes
 * the lines of the DropFile it is given and leaves saving to the caller, while restoring copies
 * files on disk and does not touch loaded ones. The odds report stands apart: it works on chosen
 * rows with the odds as written on the line.
 */
#include "core/drop_diagnose.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <set>
#include <unordered_map>

#include "base/platform.h"
#include "base/text_io.h"
#include "base/tree_path.h"
#include "base/unicode_text.h"
#include "core/drop_groups.h"
#include "core/drop_stats.h"
#include "core/rates.h"

namespace lzk {
namespace fs = std::filesystem;

namespace {

// The odds written on the line alone, without the group factor, which callers multiply in where it
// matters. A denominator of 0 or less gives 0 instead of a division.
double probability(const DropFields& f) {
  return f.den > 0 ? static_cast<double>(f.num) / static_cast<double>(f.den) : 0.0;
}

std::string odds_text(const DropFields& f) {
  return std::to_string(f.num) + "/" + std::to_string(f.den);
}

}  // namespace

// Finds calls among the lines parsed as comments, ignoring case, and keeps the text between the
// first pair of brackets: `#CALL [ shop.txt ] @x` gives `shop.txt`. Lines without a proper pair
// are skipped, and repeated targets are kept.
std::vector<std::string> include_paths(const DropFile& file) {
  std::vector<std::string> targets;
  for (const auto& l : file.lines) {
    if (l.kind() != LineKind::Comment) continue;
    std::string_view t = trim(l.raw());
    if (t.size() < 5 || ascii_lower(t.substr(0, 5)) != "#call") continue;
    size_t open = t.find('['), close = t.find(']');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) continue;
    targets.emplace_back(trim(t.substr(open + 1, close - open - 1)));
  }
  return targets;
}

std::vector<std::string> include_findings(const DropFile& file) {
  std::vector<std::string> out;
  const std::vector<std::string> targets = include_paths(file);
  if (targets.empty()) return out;
  // The Envir folder: the parent of the MonItems folder the file lies in.
  fs::path envir;
  // Climbs from the file's folder, so files in subfolders work too: srv/Envir/MonItems/sub/a.txt
  // gives srv/Envir. A root folder is its own parent, which is why the loop also compares p with
  // its parent; without that it would not end on an absolute path.
  for (fs::path p = platform::path_from_utf8(file.path()).parent_path(); !p.empty() && p != p.parent_path(); p = p.parent_path()) {
    if (ascii_lower(platform::path_to_utf8(p.filename())) == "monitems") {
      envir = p.parent_path();
      break;
    }
  }
  // Without that folder the targets cannot be resolved, so one line with their number replaces the
  // separate checks.
  if (envir.empty()) {
    out.push_back(format("    ⚠ 无法检查引用的爆率文件（%d 处 #CALL）：文件不在服务端的 MonItems 目录中",
                         static_cast<int>(targets.size())));
    return out;
  }
  for (const auto& t : targets) {
    std::string rel = "QuestDiary/" + t;
    TreePath found = resolve_in_tree(envir, rel);
    std::error_code ec;
    // The error_code overload keeps a failing file query from throwing; a target that is a folder
    // also counts as missing.
    if (!found.ok || !found.exists || !fs::is_regular_file(found.path, ec)) {
      out.push_back(format("    ⚠ 引用的爆率文件不存在：%s", t.c_str()));
    }
  }
  return out;
}

DiagnoseReport smart_diagnose(const std::vector<DropFile>& files) {
  DiagnoseReport r;
  const std::string rule(56, '=');
  r.lines.push_back(format("【智能诊断报告】共 %d 个爆率文件", static_cast<int>(files.size())));
  r.lines.push_back(rule);
  for (const auto& file : files) {
    const FileGroups groups = find_groups(file);
    DuplicateTracker dups(file.lines.size());
    // Indexed by the key number that dups.add returns. The loop relies on new keys being numbered
    // 0, 1, 2 and so on as they first appear, since it adds an entry exactly when k equals the
    // size.
    std::vector<std::vector<DropFields>> key_lines;  // up to three lines per key
    // The three drop lines with the highest odds they really drop with,
    // highest first, equal odds in file order; a file of millions of lines
    // is not copied line by line for them.
    std::vector<std::pair<DropFields, double>> top;
    int64_t drop_count = 0;
    double expected = 0;
    int64_t bad = 0;
    std::vector<std::string> big;
    for (size_t n = 0; n < file.lines.size(); ++n) {
      const DropLine& l = file.lines[n];
      if (!l.is_drop()) continue;
      const DropFields f = l.fields();
      // The odds the line really drops with: 1/2 in a group whose factor is 0.1 counts as 0.05.
      const double p = probability(f) * groups.factor(n);
      ++drop_count;
      if (f.den > 0 && (top.size() < 3 || p > top.back().second)) {
        // Inserts before the first strictly lower entry, so equal odds stay in file order. With
        // 0.5, 0.2, 0.1 held, a new 0.2 goes before 0.1, which is then popped.
        auto at = std::find_if(top.begin(), top.end(), [p](const auto& t) { return p > t.second; });
        top.insert(at, {f, p});
        if (top.size() > 3) top.pop_back();
      }
      const uint32_t k = dups.add(groups.scope_of(n), f);
      if (k == key_lines.size()) key_lines.emplace_back();
      if (key_lines[k].size() < 3) key_lines[k].push_back(f);
      // A line with a bad denominator still counts as a drop and takes part in the repeat check,
      // but adds nothing to the expected amount.
      if (f.den <= 0) {
        ++bad;
        continue;
      }
      const int64_t count = count_value(f.count);
      expected += p * items_per_drop(f.item, f.count);
      // A pile of gold is one drop whatever its amount: not a flood of items.
      if (p >= 1 && count >= 5 && amount_item(f.item) == AmountItem::None) {
        big.push_back(format("    ⚠ 必掉且数量大：%s ×%lld", std::string(f.item).c_str(), static_cast<long long>(count)));
      }
    }
    std::vector<std::string> structure;
    for (const auto& g : groups.groups) {
      if (!g.opened || !g.closed) {
        structure.push_back(format("    ⚠ 分组缺少括号：第%d行", static_cast<int>(g.head + 1)));
      } else if (g.members.empty()) {
        structure.push_back(format("    ⚠ 分组没有成员：第%d行", static_cast<int>(g.head + 1)));
      }
    }
    for (auto& line : include_findings(file)) structure.push_back(std::move(line));
    // A file without drops is counted in the summary, but gets its own section only when its
    // groups or includes have something to report.
    if (drop_count == 0) {
      ++r.empty_files;
      if (!structure.empty()) {
        r.lines.push_back(format("■ %s（0 条掉落）", file.name().c_str()));
        for (auto& s : structure) r.lines.push_back(std::move(s));
        r.lines.emplace_back();
      }
      continue;
    }
    r.lines.push_back(format("■ %s（%d 条掉落）", file.name().c_str(), static_cast<int>(drop_count)));
    r.lines.push_back(format("    期望每只怪物掉落：约 %.2f 件", expected));
    if (dups.faulty_count() > 0) {
      ++r.dup_files;
      int shown = 0;
      // Names at most three repeated items, each with the odds of up to three of its lines, so the
      // report stays short; dup_files counts the file once however many there are.
      for (uint32_t k = 0; k < dups.keys() && shown < 3; ++k) {
        if (!dups.faulty(k)) continue;
        ++shown;
        std::string odds;
        for (const auto& f : key_lines[k]) odds += (odds.empty() ? "" : "、") + odds_text(f);
        r.lines.push_back(format("    ⚠ 重复掉落：%s（%s）", std::string(dups.item(k)).c_str(), odds.c_str()));
      }
    }
    for (auto& b : big) r.lines.push_back(std::move(b));
    if (bad > 0) {
      ++r.bad_files;
      r.lines.push_back(format("    ✗ 异常概率行 %d 条（分母为 0）", static_cast<int>(bad)));
    }
    for (auto& s : structure) r.lines.push_back(std::move(s));
    if (!top.empty()) {
      std::string text;
      for (size_t i = 0; i < top.size(); ++i) {
        text += (i ? "、" : "") + format("%s(%.1f%%)", std::string(top[i].first.item).c_str(), top[i].second * 100);
      }
      r.lines.push_back("    最高爆率：" + text);
    }
    r.lines.emplace_back();
  }
  r.lines.push_back(rule);
  r.lines.push_back(format("汇总：空文件 %d 个，含重复掉落 %d 个，异常行 %d 个", static_cast<int>(r.empty_files),
                           static_cast<int>(r.dup_files), static_cast<int>(r.bad_files)));
  r.lines.push_back("智能建议：");
  r.lines.push_back(" · 重复掉落建议用「智能方案→按物品名匹配」合并或去重");
  r.lines.push_back(" · 空文件可检查怪物是否未配置掉落");
  r.lines.push_back(" · 必掉且数量过大容易刷屏，建议降低数量");
  return r;
}

// Works in three steps whose order matters: find the repeats and the best odds per item, write
// those odds and delete the merged lines, then correct odds and counts on what is left. Running
// the last step on the merged file means that removed lines are not counted as fixed or adjusted.
RepairCounts repair_file(DropFile& file) {
  RepairCounts c;
  struct Key {
    uint32_t scope;
    std::string item;
    int64_t num, den;  // the first line's values, owned: lines change below
    std::string count, extra;
    std::vector<size_t> kept;  // the first line and its identical repeats
    int64_t best_num, best_den;
    std::string best_count;
    double best_p;
    bool improved = false;
  };
  std::vector<Key> keys;
  std::unordered_map<std::string, size_t> key_of;  // scope, '\n', item → index into keys
  std::vector<char> remove(file.lines.size(), 0);
  const FileGroups groups = find_groups(file);
  for (size_t i = 0; i < file.lines.size(); ++i) {
    const DropLine& l = file.lines[i];
    const uint32_t scope = groups.scope_of(i);
    if (!l.is_drop()) continue;
    const DropFields f = l.fields();
    const std::string_view item = trim(f.item);
    // The scope is part of the key, so the same item in two different groups is not merged.
    std::string id = std::to_string(scope);
    id += '\n';
    id += item;
    // keys.size() is the index the new Key will get from the push_back below; the two must stay in
    // step.
    auto [slot, fresh] = key_of.try_emplace(std::move(id), keys.size());
    if (fresh) {
      Key k{scope, std::string(item), f.num, f.den, std::string(f.count), std::string(f.extra), {i},
            f.num, f.den, std::string(f.count), probability(f)};
      keys.push_back(std::move(k));
      continue;
    }
    Key* it = &keys[slot->second];
    // Compared with the first line as it was read, not with the best so far. For 1/10, 1/5, 1/10
    // the second line is removed and the third is kept, and both lines left end up with 1/5.
    if (f.num == it->num && f.den == it->den && f.count == it->count && f.extra == it->extra) {
      it->kept.push_back(i);  // an identical repeat: a real file's way to drop more than one
      continue;
    }
    // The count travels with the better odds. On equal odds the first line's count stays, and its
    // extra text stays in either case.
    if (probability(f) > it->best_p) {
      it->best_p = probability(f);
      it->best_num = f.num;
      it->best_den = f.den;
      it->best_count = std::string(f.count);
      it->improved = true;
    }
    remove[i] = 1;
    ++c.merged;
  }
  for (const auto& k : keys) {
    if (!k.improved) continue;
    // Must come before the removal below, because k.kept holds positions in the list as it was
    // before lines were taken out.
    for (size_t i : k.kept) {
      file.lines[i].set_odds(k.best_num, k.best_den);
      file.lines[i].set_count(k.best_count);
    }
  }
  if (c.merged > 0) {
    std::vector<DropLine> kept;
    kept.reserve(file.lines.size() - static_cast<size_t>(c.merged));
    for (size_t i = 0; i < file.lines.size(); ++i) {
      if (!remove[i]) kept.push_back(std::move(file.lines[i]));
    }
    file.lines = std::move(kept);
  }
  // The earlier groups refer to old line positions and old member lists, so both the index and the
  // factor have to be worked out again.
  const FileGroups after = find_groups(file);  // members may have gone
  for (size_t i = 0; i < file.lines.size(); ++i) {
    DropLine& l = file.lines[i];
    if (!l.is_drop()) continue;
    const DropFields f = l.fields();
    // 5/0 and 0/50 both become 1/100. Such a line skips the count check, as it is no longer a
    // certain drop.
    if (f.den <= 0 || f.num <= 0) {
      l.set_odds(1, 100);
      // Certain means after the group factor: 1/1 with count 10 in a group of factor 0.5 has odds
      // of 0.5 and keeps its count.
      ++c.fixed;
    } else if (probability(f) * after.factor(i) >= 1 && count_value(f.count) >= 5 &&
               amount_item(f.item) == AmountItem::None) {
      // `1/1 金币 4000` is one pile of 4000 coins: its amount is left alone.
      l.set_count("1");
      ++c.adjusted;
    }
  }
  return c;
}

std::vector<std::string> repair_report_lines(const RepairCounts& c) {
  const std::string rule(50, '=');
  return {"【一键修复完成】",
          rule,
          format("合并重复掉落：%d 条", static_cast<int>(c.merged)),
          format("修复异常概率：%d 条", static_cast<int>(c.fixed)),
          format("调整必掉大数量：%d 条", static_cast<int>(c.adjusted)),
          format("合计修复：%d 处问题", static_cast<int>(c.total())),
          rule,
          "修复已应用到内存，检查后请点「全部保存」写入文件。",
          "如需回退，按 Ctrl+Z 或点工具栏「撤销」按钮。"};
}

std::string repair_status(const RepairCounts& c) {
  return format("一键修复完成：合并%d / 修复%d / 调整%d", static_cast<int>(c.merged), static_cast<int>(c.fixed),
                static_cast<int>(c.adjusted));
}

std::string repair_message(const RepairCounts& c) {
  return format(
      "一键修复已完成！\n\n合并重复掉落：%d 条\n修复异常概率：%d 条\n调整必掉大数量：%d 条\n\n请检查后点「全部保存」写入文件。\n（可 "
      "Ctrl+Z 撤销）",
      static_cast<int>(c.merged), static_cast<int>(c.fixed), static_cast<int>(c.adjusted));
}

const char* const REPAIR_QUESTION =
    "将自动执行以下修复：\n\n1. 合并重复掉落（同一物品保留最高概率，删除重复行）\n2. 修复异常概率（分母为0或负数 → 改为 "
    "1/100）\n3. 调整必掉大数量（必掉且数量≥5 → 数量改为1）\n\n修复前自动创建撤销快照，可 Ctrl+Z 回退。\n\n继续？";

// Fills `lines` with a summary and a sorted list for the chosen rows, using the odds on each line
// without group factors. Row numbers past the end and lines that are not drops are ignored; if
// nothing remains, `lines` is left empty and a warning returned.
Result odds_report(const DropFile& file, const std::vector<size_t>& rows, std::vector<std::string>& lines) {
  lines.clear();
  std::vector<DropFields> shown;
  for (size_t i : rows) {
    if (i < file.lines.size() && file.lines[i].is_drop()) shown.push_back(file.lines[i].fields());
  }
  if (shown.empty()) return Result::warning("当前没有掉落数据");
  // The pointers lead into `shown`, which must not grow or be reordered once this list is filled.
  std::vector<std::pair<double, const DropFields*>> valid;  // (percent, line), table order
  for (const auto& f : shown) {
    if (f.den != 0) valid.emplace_back(static_cast<double>(f.num) / static_cast<double>(f.den) * 100, &f);
  }
  lines.push_back("【爆率分析报告】" + file.name());
  lines.push_back(std::string(52, '='));
  lines.push_back(format("掉落总数：%d 条", static_cast<int>(file.count_drops())));
  lines.push_back(format("有效概率行：%d 条", static_cast<int>(valid.size())));
  if (!valid.empty()) {
    auto hi = valid.begin(), lo = valid.begin();
    int certain = 0, high = 0, mid = 0, low = 0;
    for (auto it = valid.begin(); it != valid.end(); ++it) {
      // Strict comparisons keep the first of several equal lines as highest or lowest.
      if (it->first > hi->first) hi = it;
      if (it->first < lo->first) lo = it;
      const double p = it->first;
      // The bands are in percent and include their lower bound: 1/1 is 100 and certain, 1/10 is
      // high, 1/20 is 5 and mid, 1/1000 is 0.1 and low.
      if (p >= 100) {
        ++certain;
      } else if (p >= 10) {
        ++high;
      } else if (p >= 1) {
        ++mid;
      } else {
        ++low;
      }
    }
    lines.push_back(format("最高爆率：%s  %lld/%lld（%.4f%%）", std::string(hi->second->item).c_str(),
                           static_cast<long long>(hi->second->num), static_cast<long long>(hi->second->den), hi->first));
    lines.push_back(format("最低爆率：%s  %lld/%lld（%.6f%%）", std::string(lo->second->item).c_str(),
                           static_cast<long long>(lo->second->num), static_cast<long long>(lo->second->den), lo->first));
    lines.push_back(format("必掉物品：%d 件", certain));
    lines.push_back(format("高爆率(10-100%%)：%d 件", high));
    lines.push_back(format("中爆率(1-10%%)：%d 件", mid));
    lines.push_back(format("低爆率(<1%%)：%d 件", low));
  }
  lines.emplace_back();
  lines.push_back("--- 全部掉落明细（按概率排序）---");
  // Sorted only now because hi and lo point at positions in `valid` and would name other lines
  // after a sort. Being stable, it keeps equal odds in row order.
  std::stable_sort(valid.begin(), valid.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (const auto& [p, f] : valid) {
    std::string den = std::to_string(f->den);
    lines.push_back("  " + pad_right(f->item, 22) + " " + std::to_string(f->num) + "/" + pad_right(den, 7) + " " +
                    format("%.4f%%", p) + "  ×" + (f->count.empty() ? std::string("1") : std::string(f->count)) +
                    "  [" + std::string(tier_name(classify_item(f->item))) + "]");
  }
  return Result::done();
}

std::vector<BackupEntry> list_backups(const std::vector<DropFile>& files) {
  // A set, so that a folder holding many of the loaded files is searched only once.
  std::set<std::string> dirs;
  for (const auto& f : files) dirs.insert(platform::path_to_utf8(platform::path_from_utf8(f.path()).parent_path()));
  std::vector<BackupEntry> out;
  for (const auto& dir : dirs) {
    std::error_code ec;
    const fs::path folder = platform::path_from_utf8(dir.empty() ? "." : dir);
    if (!fs::is_directory(folder, ec)) continue;
    // The error_code forms make an unreadable folder yield no further entries instead of ending
    // the whole listing with an exception.
    fs::directory_iterator it(folder, ec);
    if (ec) continue;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      const std::string name = platform::path_to_utf8(it->path().filename());
      // The ending is matched in either case, and the length test keeps the subtraction from
      // wrapping on short names.
      if (name.size() < 4 || ascii_lower(name.substr(name.size() - 4)) != ".bak") continue;
      platform::FileStatus st;
      if (platform::stat_path(it->path(), st) != 0 || st.kind != platform::FileKind::Regular) continue;
      BackupEntry e;
      e.path = platform::path_to_utf8(it->path());
      // A backup is made by renaming a finished copy into place, which sets
      // its status-change time; its modification time is the original's.
      e.made_ns = st.ctime_ns;
      // Nanoseconds to whole seconds, as the label shows minutes only; sorting uses the full
      // value.
      const std::time_t t = static_cast<std::time_t>(st.ctime_ns / 1000000000);
      const std::tm tm = platform::local_time(t);
      char when[32];
      std::strftime(when, sizeof when, "%Y-%m-%d %H:%M", &tm);
      e.label = std::string("[") + when + "]  " + name.substr(0, name.size() - 4);
      out.push_back(std::move(e));
    }
  }
  // Newest first; the path settles equal times, so the order does not depend on how the folder was
  // read.
  std::stable_sort(out.begin(), out.end(), [](const BackupEntry& a, const BackupEntry& b) {
    return a.made_ns != b.made_ns ? a.made_ns > b.made_ns : a.path < b.path;
  });
  return out;
}

// Cuts the last four characters without checking that they are ".bak": a.txt.bak gives a.txt. A
// path shorter than four characters, or exactly four, gives "".
std::string backup_target(const std::string& bak_path) {
  return bak_path.size() >= 4 ? bak_path.substr(0, bak_path.size() - 4) : std::string();
}

// Both files are checked before anything is copied. The target must exist, because its present
// state is saved first.
Result restore_backup_file(const std::string& bak_path) {
  const std::string target = backup_target(bak_path);
  std::error_code ec;
  if (target.empty() || !fs::exists(platform::path_from_utf8(target), ec)) return Result::error("原文件不存在：" + target);
  if (!fs::is_regular_file(platform::path_from_utf8(bak_path), ec)) return Result::error("备份文件不存在：" + bak_path);
  const std::string pre = target + ".pre_restore";
  try {
    // Saved before the target is replaced; if this fails, the restore stops with the target
    // untouched. The name is the same each time, so it holds the state before the latest restore,
    // and without a .bak ending it does not appear in list_backups.
    replace_with_copy(platform::path_from_utf8(target), platform::path_from_utf8(pre));
  } catch (const std::exception& e) {
    return Result::error(format("无法备份当前状态：%s\n原因：%s", pre.c_str(), e.what()));
  }
  try {
    replace_with_copy(platform::path_from_utf8(bak_path), platform::path_from_utf8(target));
  } catch (const std::exception& e) {
    return Result::error(format("还原失败：%s\n原因：%s", target.c_str(), e.what()));
  }
  const std::string name = platform::path_to_utf8(platform::path_from_utf8(target).filename());
  return Result::done(format("已还原 %s", target.c_str()), format("已还原：%s（当前状态已备份为 .pre_restore）", name.c_str()));
}

}  // namespace lzk
