/*
 * Holds the open files and keeps facts about them in lists that run parallel to files_: unsaved
 * mark, lower-case name, drop count, diagnosis counts and the fingerprint of the saved lines.
 * Loading goes through replace_files, which swaps the list and rebuilds those facts; the caller
 * then picks a current file and refreshes the totals. After an edit, content_changed compares
 * fingerprints to decide whether the file counts as unsaved, and a save stores a new one. For the
 * table, visible_rows picks line indexes, sort_rows orders them and drop_row_cells makes the text
 * of a row.
 */
#include "core/drop_session.h"

#include <algorithm>
#include <filesystem>
#include <future>

#include "base/number_text.h"
#include "base/platform.h"
#include "base/unicode_text.h"
#include "core/drop_batch.h"
#include "core/drop_ops.h"

namespace lzk {
namespace fs = std::filesystem;

// Sizes the lists before the work starts, so the two threads write to separate elements of vectors
// that no longer move. With 64 files one takes 0 to 31 and the other 32 to 63; smaller sets stay
// on the calling thread. The lines as they are now become the saved state, so this belongs right
// after loading.
void DropSession::reset_caches() {
  const size_t n = files_.size();
  dirty_.assign(n, 0);
  lower_names_.assign(n, {});
  drop_counts_.assign(n, 0);
  clean_fp_.assign(n, 0);
  file_counts_.assign(n, {});
  // Per-file facts of a large folder are worked out on two threads.
  auto work = [this](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
      lower_names_[i] = unicode_lower(files_[i].name());
      drop_counts_[i] = files_[i].count_drops();
      clean_fp_[i] = lines_fingerprint(files_[i]);
      file_counts_[i].add(files_[i]);
    }
  };
  if (n >= 64) {
    auto half = std::async(std::launch::async, work, n / 2, n);
    work(0, n / 2);
    // Waits for the second half and rethrows an exception raised there. If the first half throws
    // instead, the future's destructor still waits, so the worker does not outlive the call.
    half.get();
  } else {
    work(0, n);
  }
}

void DropSession::refresh_counts(size_t i) {
  if (i >= files_.size()) return;
  if (i < drop_counts_.size()) drop_counts_[i] = files_[i].count_drops();
  if (i < file_counts_.size()) {
    // add() accumulates, so the old counts must be cleared first.
    file_counts_[i] = {};
    file_counts_[i].add(files_[i]);
  }
}

// To be called after a file's lines change. Unsaved is decided by content, not by the fact of an
// edit: undoing a change until the fingerprint matches the saved one clears the mark. A file
// without a stored fingerprint counts as unsaved.
void DropSession::content_changed(size_t i) {
  if (i >= files_.size()) return;
  ++generation_;
  refresh_counts(i);
  mark_dirty(i, i >= clean_fp_.size() || lines_fingerprint(files_[i]) != clean_fp_[i]);
}

void DropSession::content_changed(const DropFile* f) {
  if (auto i = index_of(f)) content_changed(*i);
}

// Turns a pointer into files_ back into its index by its distance from the first element; null or
// a pointer outside the list gives no index.
std::optional<size_t> DropSession::index_of(const DropFile* f) const {
  if (!f || files_.empty() || f < files_.data() || f >= files_.data() + files_.size()) return std::nullopt;
  return static_cast<size_t>(f - files_.data());
}

// The checks that can refuse the folder come before replace_files, so a refusal leaves the open
// files, the undo steps and last_dir_ as they were.
LoadDirResult DropSession::load_dir(const std::string& dir, const std::function<void(size_t, size_t)>& progress) {
  LoadDirResult r;
  std::error_code ec;
  if (!fs::is_directory(platform::path_from_utf8(dir), ec)) {
    r.warning = "目录不存在：" + dir;
    return r;
  }
  DirListing listing = list_drop_files(dir);
  if (!listing.ok) {
    r.warning = listing.msg;
    return r;
  }
  if (listing.paths.empty()) {
    r.warning = "目录中没有发现 .txt 爆率文件：" + dir;
    return r;
  }
  replace_files(load_drop_files(listing.paths, r.skipped, progress));
  last_dir_ = dir;
  if (!files_.empty()) current_ = 0;
  smart_snapshot();
  r.ok = true;
  r.status = format("已载入 %d 个爆率文件", static_cast<int>(files_.size()));
  return r;
}

// Reads into a local file first, so a failed read keeps the files already open. Success replaces
// the whole set with this one file and leaves last_dir_ unchanged.
Result DropSession::open_file(const std::string& path) {
  DropFile f(path);
  try {
    f.load();
  } catch (const std::exception& e) {
    return Result::error(format("读取失败：%s\n原因：%s", path.c_str(), e.what()));
  }
  std::vector<DropFile> one;
  one.push_back(std::move(f));
  replace_files(std::move(one));
  current_ = 0;
  smart_snapshot();
  return Result::done({}, format("已载入单个文件：%s（%d 条掉落）", platform::path_to_utf8(platform::path_from_utf8(path).filename()).c_str(),
                                 static_cast<int>(files_[0].count_drops())));
}

Result DropSession::reload_current() {
  if (!current_file()) return Result{};
  return reload_file(*current_);
}

Result DropSession::reload_file(size_t i) {
  DropFile* f = &files_[i];
  // Read into a fresh model first: a failed read leaves the lines in memory alone.
  DropFile fresh(f->path());
  try {
    fresh.load();
  } catch (const std::exception& e) {
    return Result::error(format("读取失败：%s\n原因：%s", f->path().c_str(), e.what()));
  }
  ++generation_;
  // Runs while the old lines still exist, the last moment at which pointers to them are valid.
  if (before_replace) before_replace();
  *f = std::move(fresh);
  // What was undone before no longer applies to the file as read now.
  undo_.forget(f->path());
  if (i < clean_fp_.size()) clean_fp_[i] = lines_fingerprint(*f);
  mark_dirty(i, false);
  refresh_counts(i);
  return Result::done({}, format("已重新载入：%s（%d 条掉落）", f->name().c_str(), static_cast<int>(f->count_drops())));
}

namespace {

// Up to ten file paths, one a line, then how many more.
std::string path_list(const std::vector<std::string>& paths) {
  std::string out;
  for (size_t i = 0; i < paths.size() && i < 10; ++i) out += "\n" + paths[i];
  if (paths.size() > 10) out += format("\n……另有 %d 个文件", static_cast<int>(paths.size() - 10));
  return out;
}

}  // namespace

// Separates binary files from writable ones, asks about files changed on disk, takes the locks and
// then writes one by one. The question is returned before anything is written; to go on, the
// caller repeats the call with overwrite_changed set. `which` must hold valid indexes.
Result DropSession::save_files(const std::vector<size_t>& which, bool overwrite_changed) {
  if (which.empty()) return Result::done();
  std::vector<std::string> binary, changed;
  std::vector<size_t> to_write;
  for (size_t i : which) {
    if (files_[i].binary()) {
      binary.push_back(files_[i].path());
    } else {
      to_write.push_back(i);
      if (files_[i].changed_on_disk()) changed.push_back(files_[i].path());
    }
  }
  if (!changed.empty() && !overwrite_changed) {
    return Result::question(format("以下文件在载入后已被其他程序修改：%s\n\n保存将覆盖这些修改（原文件会先备份为 .bak），仍然保存吗？",
                                   path_list(changed).c_str()));
  }
  // The folders stay locked until every file is written.
  std::vector<std::string> paths;
  for (size_t i : to_write) paths.push_back(files_[i].path());
  SaveLocks locks;
  std::string locked_dir, why;
  if (!locks.acquire(paths, 5000, locked_dir, why)) {
    Result r = Result::error(format("保存失败：%s\n原因：%s\n此前已写入 0 个文件", locked_dir.c_str(), why.c_str()));
    r.status = "保存中断：已写入 0 个文件";
    return r;
  }
  std::vector<std::string> no_backup;
  int written = 0;
  for (size_t i : to_write) {
    try {
      BackupOutcome b = write_drop_file(files_[i], true);
      // A failed backup reported this way does not stop the save; the path is kept for the closing
      // warning.
      if (!b.ok) no_backup.push_back(files_[i].path() + "（" + b.error + "）");
      if (!b.written) {
        // Already on disk as it is now: neither the file nor its .bak was touched.
        if (i < clean_fp_.size()) clean_fp_[i] = lines_fingerprint(files_[i]);
        mark_dirty(i, false);
        continue;
      }
    } catch (const std::exception& e) {
      // Files written earlier stay written and are already marked as saved, while this one and
      // those after it keep their marks. With five changed files and a failure on the third, the
      // count is 2.
      Result r = Result::error(
          format("保存失败：%s\n原因：%s\n此前已写入 %d 个文件", files_[i].path().c_str(), e.what(), written));
      if (!no_backup.empty()) r.message += "\n以下已写入的文件未能备份：" + path_list(no_backup);
      r.status = format("保存中断：已写入 %d 个文件", written);
      r.count = written;
      return r;
    }
    if (i < clean_fp_.size()) clean_fp_[i] = lines_fingerprint(files_[i]);
    mark_dirty(i, false);
    ++written;
  }
  Result r;
  r.ok = true;
  r.count = written;
  const bool all_backed = no_backup.empty();
  if (written == 0 && binary.empty()) {
    r.message = "文件内容没有变化，未写入（.bak 保持不变）";
    r.status = "没有变化，未写入";
  } else if (which.size() == 1 && written == 1) {
    // One file was asked for and one was written, so which[0] is the file to name.
    const DropFile& f = files_[which[0]];
    r.message = all_backed ? format("已保存 %s\n原文件已备份为 .bak", f.path().c_str())
                           : format("已保存 %s\n但未能备份原文件：%s", f.path().c_str(), no_backup[0].c_str());
    r.status = all_backed ? format("已保存：%s（已备份 .bak）", f.name().c_str())
                          : format("已保存：%s（未能备份）", f.name().c_str());
  } else if (all_backed) {
    r.message = format("已保存 %d 个文件，每个原文件均已备份为 .bak", written);
    r.status = format("已全部保存 %d 个文件（均已备份 .bak）", written);
  } else {
    r.message = format("已保存 %d 个文件，其中 %d 个未能备份：%s", written, static_cast<int>(no_backup.size()),
                       path_list(no_backup).c_str());
    r.status = format("已保存 %d 个文件（%d 个未能备份）", written, static_cast<int>(no_backup.size()));
  }
  if (!all_backed) r.severity = Severity::Warning;
  // Comes last because it extends the message chosen above or, with nothing written, replaces it.
  // If all the files given were binary, the branches above have produced a text about 0 files,
  // which is overwritten here.
  if (!binary.empty()) {
    r.severity = Severity::Warning;
    if (written == 0) {
      r.ok = false;
      r.message = "没有可以保存的文件：以下文件不是文本文件，只读打开：" + path_list(binary);
      r.status = "未保存：没有可以保存的文本文件";
    } else {
      r.message += "\n\n以下文件不是文本文件，未保存：" + path_list(binary);
      r.status = format("已保存 %d 个文件，跳过 %d 个非文本文件", written, static_cast<int>(binary.size()));
    }
  }
  return r;
}

Result DropSession::save_current(bool overwrite_changed) {
  if (!current_file()) return Result::warning("没有已打开的文件");
  return save_files({*current_}, overwrite_changed);
}

Result DropSession::save_all(bool overwrite_changed) {
  if (files_.empty()) return Result::warning("没有已打开的文件");
  // Files without unsaved changes keep their bytes (column spacing, group
  // indentation) and their backups: only the marked ones are written.
  const std::vector<size_t> dirty = dirty_files();
  if (dirty.empty()) return Result::done("没有未保存的修改，未写入任何文件", "没有需要保存的修改");
  return save_files(dirty, overwrite_changed);
}

// The order matters: before_replace must run while the old files still exist, and reset_caches
// comes last because it measures the new files_. Pointers into the old list are invalid
// afterwards. No current file is set and the totals are not refreshed; load_dir and open_file do
// both next.
void DropSession::replace_files(std::vector<DropFile> next) {
  ++generation_;
  if (before_replace) before_replace();
  files_ = std::move(next);
  current_.reset();
  // Undo steps belong to the files as they were in memory, not to a new set.
  undo_ = UndoManager(undo_.max_stack());
  reset_caches();
}

DropFile* DropSession::current_file() {
  return current_ && *current_ < files_.size() ? &files_[*current_] : nullptr;
}
const DropFile* DropSession::current_file() const {
  return current_ && *current_ < files_.size() ? &files_[*current_] : nullptr;
}

// Takes the lines in memory as the new saved state, so it belongs after a write that succeeded.
void DropSession::saved(size_t i) {
  if (i < clean_fp_.size()) clean_fp_[i] = lines_fingerprint(files_[i]);
  mark_dirty(i, false);
}

void DropSession::mark_dirty(size_t i, bool on) {
  if (dirty_.size() < files_.size()) dirty_.resize(files_.size(), 0);
  if (i < dirty_.size()) dirty_[i] = on;
}

void DropSession::mark_dirty(const DropFile* f, bool on) {
  if (auto i = index_of(f)) mark_dirty(*i, on);
}

bool DropSession::any_dirty() const {
  for (char d : dirty_) {
    if (d) return true;
  }
  return false;
}

std::vector<size_t> DropSession::dirty_files() const {
  std::vector<size_t> out;
  for (size_t i = 0; i < dirty_.size(); ++i) {
    if (dirty_[i]) out.push_back(i);
  }
  return out;
}

// refresh_counts updates the per-file numbers but not snapshot_, so this has to run again before
// suggest_text reflects an edit.
void DropSession::smart_snapshot() {
  // Sums of the per-file counts kept up to date by refresh_counts().
  DashboardCounts total;
  for (size_t i = 0; i < files_.size(); ++i) {
    if (i >= file_counts_.size()) {
      total.add(files_[i]);
      continue;
    }
    total.add(file_counts_[i]);
  }
  snapshot_ = total;
}

std::string DropSession::suggest_text() const {
  const auto& s = snapshot_;
  if (s.files == 0) return "尚未载入爆率文件，点击上方「打开 MonItems 目录」即可开始";
  std::string out = format("已载入 %d 个爆率文件，共 %d 条掉落", static_cast<int>(s.files), static_cast<int>(s.drops));
  if (s.dups) out += "  " + format("发现 %d 处重复掉落，建议运行「智能诊断」查看详情", static_cast<int>(s.dups));
  if (s.bad) out += "  " + format("存在 %d 处异常/未识别行，建议检查文件格式", static_cast<int>(s.bad));
  if (s.empty) out += "  " + format("%d 个怪物文件没有掉落配置", static_cast<int>(s.empty));
  if (!s.dups && !s.bad && !s.empty) out += "  状态健康。可用「智能方案」一键调整全服爆率";
  return out;
}

// Returns ascending indexes into files_, not positions in the filtered list; an empty filter keeps
// all files.
std::vector<size_t> DropSession::filtered_files(const std::string& filter) const {
  std::string kw = unicode_lower(trim(filter));
  std::vector<size_t> out;
  out.reserve(files_.size());
  for (size_t i = 0; i < files_.size(); ++i) {
    if (kw.empty() || (i < lower_names_.size() ? lower_names_[i] : unicode_lower(files_[i].name())).find(kw) !=
                          std::string::npos) {
      out.push_back(i);
    }
  }
  return out;
}

std::string DropSession::file_label(size_t i) const {
  size_t n = i < drop_counts_.size() ? drop_counts_[i] : files_[i].count_drops();
  std::string label = is_dirty(i) ? "● " : "";
  label += files_[i].name() + "  (" + std::to_string(n) + ")";
  if (files_[i].binary()) label += "  [非文本·只读]";
  return label;
}

std::string DropSession::count_line(size_t listed, size_t loaded) {
  return format("共 %d / %d 个爆率文件", static_cast<int>(listed), static_cast<int>(loaded));
}

// An empty filter keeps all drop lines; otherwise the text may occur in the item name or the
// section, regardless of letter case. The indexes count the file's other lines too, so they are
// not table row numbers.
std::vector<size_t> DropSession::visible_rows(const std::string& item_filter) const {
  std::vector<size_t> out;
  const DropFile* f = current_file();
  if (!f) return out;
  std::string kw = unicode_lower(trim(item_filter));
  for (size_t i = 0; i < f->lines.size(); ++i) {
    const DropLine& l = f->lines[i];
    if (!l.is_drop()) continue;
    if (kw.empty() || unicode_lower(l.item()).find(kw) != std::string::npos ||
        unicode_lower(l.section()).find(kw) != std::string::npos) {
      out.push_back(i);
    }
  }
  return out;
}

// The pointers come in file order, as duplicate_lines expects, and go stale when lines are added
// or removed.
std::vector<DropLine*> DropSession::visible_drops(const std::string& item_filter) {
  std::vector<DropLine*> out;
  DropFile* f = current_file();
  if (!f) return out;
  for (size_t i : visible_rows(item_filter)) out.push_back(&f->lines[i]);
  return out;
}

std::string DropSession::table_status(size_t shown) const {
  const DropFile* f = current_file();
  if (!f) return "";
  return format("当前：%s  ·  掉落 %d 条  ·  显示 %d 条", f->name().c_str(), static_cast<int>(f->count_drops()),
                static_cast<int>(shown));
}

namespace {

// What a table column sorts by: a number where the column holds one, else text.
struct SortKey {
  int rank = 0;  // keys without a number (no odds, a count that is not one) after those with one
  double number = 0;
  std::string text;
  bool operator<(const SortKey& o) const {
    if (rank != o.rank) return rank < o.rank;
    if (number != o.number) return number < o.number;
    return text < o.text;
  }
};

// A lower rank comes first when ascending. In the odds columns that puts lines without odds on
// top; for counts it puts numbers before text, so 9 precedes 10 by value and a word follows both.
SortKey sort_key(const DropLine& line, int column, double factor) {
  SortKey k;
  switch (column) {
    case DROP_COL_ITEM:
      k.text = std::string(line.item());
      break;
    case DROP_COL_PROB:
    case DROP_COL_RATE:
    case DROP_COL_LEVEL: {
      // The level follows the odds, so it sorts by them too. Members of a
      // group show (and sort by) the odds they really drop with, their rate
      // by their own.
      auto p = effective_percent(line, column == DROP_COL_RATE ? 1.0 : factor);
      k.rank = p ? 1 : 0;  // a line without odds (den 0) before any with odds
      k.number = p.value_or(0);
      break;
    }
    case DROP_COL_COUNT: {
      std::string c = line.count().empty() ? std::string("1") : std::string(line.count());
      auto v = read_real(c);
      k.rank = v ? 0 : 1;
      k.number = v.value_or(0);
      k.text = c;
      break;
    }
    case DROP_COL_LINE:
      k.text = line.to_line();
      break;
    default:
      break;  // the file column is one name for every row
  }
  return k;
}

}  // namespace

// Reorders `rows`, which hold line indexes, by keys worked out once beforehand, so no line is
// parsed again during the comparisons. An unknown column leaves the order alone, and an index past
// the end of the file sorts under an empty key.
void sort_rows(const DropFile& file, std::vector<size_t>& rows, int column, bool ascending) {
  if (column < 0 || column >= DROP_COLUMNS) return;
  std::vector<std::pair<SortKey, size_t>> keyed;
  keyed.reserve(rows.size());
  const FileGroups groups = find_groups(file);
  for (size_t i : rows) {
    keyed.emplace_back(i < file.lines.size() ? sort_key(file.lines[i], column, groups.factor(i)) : SortKey{}, i);
  }
  // Equal keys keep file order in both directions.
  std::stable_sort(keyed.begin(), keyed.end(), [ascending](const auto& a, const auto& b) {
    return ascending ? a.first < b.first : b.first < a.first;
  });
  for (size_t n = 0; n < rows.size(); ++n) rows[n] = keyed[n].second;
}

std::vector<std::string> drop_row_cells(const std::string& file_name, const DropLine& line, const DropGroup* group) {
  auto p = effective_percent(line, group ? group->member_factor() : 1.0);
  std::string level(line.describe());
  if (group && p) {
    // A group member's level comes from its effective percentage, with the thresholds tested from
    // the top: 12 gives the second level, 0.5 the fourth and 0.05 the last. Other lines, and
    // members without odds, keep the text from describe().
    level = *p >= 100 ? "必掉" : *p >= 10 ? "高" : *p >= 1 ? "中" : *p >= 0.1 ? "低" : "极低";
  }
  return {file_name,
          group ? format("[组%u] %s", group->number, std::string(line.item()).c_str()) : std::string(line.item()),
          p ? format("%.4f%%", *p) : std::string("--"),
          format("%lld/%lld", static_cast<long long>(line.num()), static_cast<long long>(line.den())),
          line.count().empty() ? std::string("1") : std::string(line.count()),
          level,
          line.to_line()};
}

}  // namespace lzk
