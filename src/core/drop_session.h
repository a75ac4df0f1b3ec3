// What the main window owns and does, without any window: the loaded drop
// files, the current file, unsaved-change marks, dashboard counts, filters,
// loading and saving with the messages the window shows.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "core/drop_analysis.h"
#include "core/drop_diagnose.h"
#include "core/drop_dir.h"
#include "core/drop_file.h"
#include "core/drop_groups.h"
#include "core/drop_ops.h"
#include "core/drop_stats.h"
#include "core/undo_manager.h"

namespace lzk {

struct LoadDirResult {
  bool ok = false;                    // files were replaced
  std::string warning;                // "目录中没有发现 .txt 爆率文件" etc. ("" when none)
  std::vector<LoadFailure> skipped;   // files that could not be read
  std::string status;                 // "已载入 %d 个爆率文件"
};


class DropSession {
 public:
  // The loaded files, in the order they were listed.
  const std::vector<DropFile>& files() const { return files_; }
  // File `i` for a change made outside the session's operations; tell the
  // session afterwards (content_changed) so marks and counts follow.
  DropFile& edit_file(size_t i) { return files_.at(i); }
  // The file the table shows (an index into files()), if any.
  std::optional<size_t> current() const { return current_; }
  // Makes file `i` current; an index past the loaded files clears it.
  void select(std::optional<size_t> i) { current_ = i && *i < files_.size() ? i : std::nullopt; }
  // The folder last loaded (or chosen) as the MonItems folder.
  const std::string& last_dir() const { return last_dir_; }
  void set_last_dir(const std::string& dir) { last_dir_ = dir; }
  // Dashboard counts as of the last smart_snapshot().
  const DashboardCounts& snapshot() const { return snapshot_; }
  const UndoManager& undo() const { return undo_; }

  // Lists and loads a folder. Does nothing to the loaded set when the folder
  // has no drop file or does not exist. `progress(done, total)` is called
  // while files load. On success last_dir and the settings key are updated.
  LoadDirResult load_dir(const std::string& dir, const std::function<void(size_t, size_t)>& progress = {});
  // Loads one file as the whole set; last_dir is not changed.
  Result open_file(const std::string& path);
  // Reads the current file again from disk.
  Result reload_current();
  // Backs up and writes the current file / every file with unsaved changes
  // (the others keep their bytes and backups). Files
  // another program changed since they were loaded give a Question first;
  // asked again with `overwrite_changed` they are written all the same.
  // `count` is the number of files written. Holds each folder's lock while
  // writing, so two saves never interleave.
  Result save_current(bool overwrite_changed = false);
  Result save_all(bool overwrite_changed = false);
  // The same for the files with unsaved changes only, and for any files.
  Result save_dirty(bool overwrite_changed = false) { return save_files(dirty_files(), overwrite_changed); }
  Result save_files(const std::vector<size_t>& which, bool overwrite_changed);

  // Editing the current file. `rows` are line indices of the current file, in
  // any order (a sorted view gives them in its order); operations take them
  // in file order, so "the first selected line" is the one nearest the top
  // of the file. Every operation that changes lines records an undo step
  // (a failed one that changed nothing leaves none); on success the status text is in `status`
  // and a box text, where there is one, in `message`. Files that are not
  // text are read-only: operations on them are refused.
  Result edit_rows(const std::vector<size_t>& rows, const std::string& item, const std::string& den,
                   const std::string& count);
  Result delete_rows(const std::vector<size_t>& rows);  // the caller has asked first
  Result duplicate_rows(const std::vector<size_t>& rows);
  Result add_drop(const std::string& item, const std::string& den, const std::string& count);
  Result set_rows_odds(const std::vector<size_t>& rows, int64_t den);
  // The odds of the #CHILD group that line `row` of the current file is a
  // member of: "n/m", or "m" for 1/m (each term 1 to 999999999). Only the
  // odds on the #CHILD line change.
  Result set_group_odds(size_t row, const std::string& odds_text);
  // The multiplier field's text applied to the rows, or to every drop of the
  // current file when no rows are given.
  Result scale_rows(const std::optional<std::vector<size_t>>& rows, const std::string& factor_text);
  Result quick_scale(double mult);  // snapshot "快速降低 ×…", then every drop
  // After the operator confirmed: every drop whose item contains the keyword.
  Result keyword_adjust(const std::string& keyword, KeywordMode mode, double value);
  // After the operator confirmed: the scheme on the target files (scheme_targets).
  Result apply_scheme(const Scheme& scheme, const std::vector<size_t>& targets);
  Result undo_last();

  // Diagnosis of every loaded file; warning "请先打开爆率文件" without files.
  Result diagnose(DiagnoseReport& out) const;
  // After the operator confirmed: snapshot "一键修复", then the repair of
  // every loaded text file. Counts in `out`.
  Result auto_fix(RepairCounts& out);
  // The odds report of the current file's drop lines passing the item filter.
  Result report(const std::string& item_filter, std::vector<std::string>& lines) const;
  // Backups beside the loaded files, newest first (at most 200).
  std::vector<BackupEntry> backups() const { return list_backups(files_); }
  // Loaded files at exactly this path (the file system tells letter case apart).
  std::vector<size_t> files_at(const std::string& path) const;
  // Restores a backup and reads the loaded files of its target again. The
  // caller asks first when one of them has unsaved changes.
  Result restore(const std::string& bak_path);
  // Target files of the advanced adjustment: the current file, or all loaded
  // files when `current_only` is false or no file is current (text files only).
  std::vector<size_t> advanced_targets(bool current_only) const;
  // After the operator confirmed: snapshot "高级智能调整", then the adjustment.
  Result advanced_adjust(const AdvancedConfig& cfg, bool current_only);
  // The scheme manager: a stored scheme on every loaded file (snapshot
  // "加载方案：…"), or the tuning fields' factors (snapshot "方案微调").
  Result load_scheme(const Scheme& scheme);
  Result tune_scheme(const std::array<double, 5>& mult);

  // Replaces the whole loaded set (current and marks reset). Views that point
  // into the old files are told first through before_replace.
  void replace_files(std::vector<DropFile> next);
  std::function<void()> before_replace;

  DropFile* current_file();
  const DropFile* current_file() const;

  // Unsaved changes.
  bool is_dirty(size_t i) const { return i < dirty_.size() && dirty_[i]; }
  void mark_dirty(size_t i, bool on = true);
  void mark_dirty(const DropFile* f, bool on = true);
  bool any_dirty() const;
  // The file was written: what is in memory is now the saved state.
  void saved(size_t i);
  std::vector<size_t> dirty_files() const;

  // Dashboard counts over all loaded files; tip text from the last count.
  void smart_snapshot();
  std::string suggest_text() const;

  // File list: indices of files whose lower-cased name contains the trimmed,
  // lower-cased filter, and the row text "名称  (N)" ("● " first when changed).
  std::vector<size_t> filtered_files(const std::string& filter) const;
  std::string file_label(size_t i) const;
  static std::string count_line(size_t listed, size_t loaded);  // "共 %d / %d 个爆率文件"

  // Drop lines of the current file passing the item filter (item or section).
  std::vector<DropLine*> visible_drops(const std::string& item_filter);
  // The same as line indices into the current file, for views: a view keeps
  // (file, line index) and the generation it was built at, never pointers.
  std::vector<size_t> visible_rows(const std::string& item_filter) const;
  // Changes whenever lines may have moved (loads, edits, undo): a view built
  // at another generation must be rebuilt before it reads a line.
  uint64_t generation() const { return generation_; }
  // The line at (file, index), or nullptr when there is none.
  const DropLine* line_at(size_t file, size_t index) const {
    return file < files_.size() && index < files_[file].lines.size() ? &files_[file].lines[index] : nullptr;
  }
  std::string table_status(size_t shown) const;  // "当前：%s  ·  掉落 %d 条  ·  显示 %d 条"

  // Call after lines of a file changed in place (edits, scaling, undo): the
  // list count is refreshed and the file is marked changed exactly when its
  // lines differ from what was last loaded or saved.
  void refresh_counts(size_t i);
  void content_changed(size_t i);
  void content_changed(const DropFile* f);
  // Index of a loaded file object, or no value.
  std::optional<size_t> index_of(const DropFile* f) const;

 private:
  DropFile* editable_current(Result& refusal);
  // An undo step for `f` before a change; taken back by settle_step when the
  // lines came out as they were.
  void begin_step(const DropFile& f, const std::string& desc);
  void settle_step(const DropFile& f);
  uint64_t step_fp_ = 0;
  Result reload_file(size_t i);
  Result scale_rows_step(const std::optional<std::vector<size_t>>& rows, const std::string& factor_text,
                         const std::string& desc);
  std::vector<size_t> text_files() const;
  std::pair<int64_t, int64_t> apply_factors(const Scheme& scheme, const std::string& desc);
  std::vector<DropLine*> lines_of_current(const std::vector<size_t>& rows);
  void reset_caches();
  std::vector<DropFile> files_;
  std::optional<size_t> current_;  // index into files_
  std::string last_dir_;
  DashboardCounts snapshot_;
  UndoManager undo_{20};
  uint64_t generation_ = 0;
  std::vector<char> dirty_;
  std::vector<std::string> lower_names_;
  std::vector<size_t> drop_counts_;
  std::vector<uint64_t> clean_fp_;  // fingerprint of the lines as on disk
  std::vector<DashboardCounts> file_counts_;  // each file's share of the dashboard
};

// Seven table cells of a drop line: file, item, prob, rate, count, level, line.
// A member of a group is marked "[组N]" before its item; its probability and
// level are those it really drops with, its rate its own odds.
std::vector<std::string> drop_row_cells(const std::string& file_name, const DropLine& line,
                                        const DropGroup* group = nullptr);
inline constexpr int DROP_COLUMNS = 7;
inline constexpr int DROP_COL_FILE = 0, DROP_COL_ITEM = 1, DROP_COL_PROB = 2, DROP_COL_RATE = 3, DROP_COL_COUNT = 4,
                     DROP_COL_LEVEL = 5, DROP_COL_LINE = 6;

// Orders line indices of `file` the way a table sorted by `column` shows
// them (only the view's order: the file keeps its lines). Odds, rates and
// levels sort by the drop chance as a number (lines without odds first),
// counts by their number (text counts after), item names and raw lines as
// text; equal keys keep file order. A column outside 0..6 leaves rows alone.
void sort_rows(const DropFile& file, std::vector<size_t>& rows, int column, bool ascending);

}  // namespace lzk
