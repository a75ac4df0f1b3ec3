// Editing operations of the drop session: what the window's edit row, row
// menu, quick buttons, keyword and scheme dialogs do, and what the command
// line and the web edition call. Questions to the operator stay with the
// caller; the operation runs once the caller has its answer.
#include <algorithm>

#include "base/number_text.h"
#include "base/unicode_text.h"
#include "core/bulk_scale.h"
#include "core/drop_ops.h"
#include "core/drop_session.h"

namespace lzk {

// Gives the current file for a change, or nullptr with `refusal` filled in, which callers hand
// straight back. The pointer leads into files_, so it must not be kept once the set is replaced.
DropFile* DropSession::editable_current(Result& refusal) {
  DropFile* f = current_file();
  if (!f) {
    refusal = Result::warning("请先打开爆率文件");
    return nullptr;
  }
  if (f->binary()) {
    refusal = Result::warning(format("%s 不是文本文件（含 NUL 字节），只读打开，不能修改", f->path().c_str()));
    return nullptr;
  }
  return f;
}

void DropSession::begin_step(const DropFile& f, const std::string& desc) {
  // The copy and the fingerprint are both taken before the change. step_fp_ holds one value for
  // one file, so steps cannot nest: settle_step for the same file has to follow before another
  // begin_step.
  undo_.snapshot({&f}, desc);
  step_fp_ = lines_fingerprint(f);
}

void DropSession::settle_step(const DropFile& f) {
  // An equal fingerprint means the change did nothing, and Ctrl+Z should not spend a step on it.
  // This drops whatever step is newest, so no other snapshot may be recorded between begin_step
  // and here.
  if (lines_fingerprint(f) == step_fp_) undo_.drop_newest();
}

// Turns view rows into pointers into the current file's lines. Indices past the end and lines that
// are not drops are skipped silently, so the result may be shorter than `rows` or empty. The
// pointers hold only until lines are added or removed.
std::vector<DropLine*> DropSession::lines_of_current(const std::vector<size_t>& rows) {
  std::vector<DropLine*> out;
  DropFile* f = current_file();
  if (!f) return out;
  // A sorted view hands its rows over in view order: operations always work
  // in file order, each line once.
  std::vector<size_t> ordered(rows);
  // unique only removes neighbours that are equal, so the sort has to come first: rows {7,3,7}
  // become {3,7,7} and then {3,7}. A repeated row would otherwise be changed twice.
  std::sort(ordered.begin(), ordered.end());
  ordered.erase(std::unique(ordered.begin(), ordered.end()), ordered.end());
  for (size_t i : ordered) {
    if (i < f->lines.size() && f->lines[i].is_drop()) out.push_back(&f->lines[i]);
  }
  return out;
}

Result DropSession::edit_rows(const std::vector<size_t>& rows, const std::string& item, const std::string& den,
                              const std::string& count) {
  Result refusal;
  // With no rows the file check is skipped and apply_edit answers for the empty selection. When no
  // drop line is left, no undo step is begun and nothing is marked.
  if (!rows.empty() && !editable_current(refusal)) return refusal;
  auto lines = lines_of_current(rows);
  if (!lines.empty()) begin_step(*current_file(), "编辑掉落");
  Result r = lzk::apply_edit(lines, item, den, count);
  // Rows changed before an error stay changed (and can be undone).
  if (!lines.empty()) {
    settle_step(*current_file());
    content_changed(*current_);
  }
  // On success the text moves to the status line and no box is shown; an error keeps its message.
  // The copy must come before the clear.
  if (r.ok) r.status = r.message, r.message.clear();
  return r;
}

Result DropSession::delete_rows(const std::vector<size_t>& rows) {
  Result refusal;
  auto lines = lines_of_current(rows);
  // This test runs before editable_current, so with no file open the answer is the request to
  // select rows, as lines_of_current then gives an empty list.
  if (lines.empty()) return Result::warning("请先选中要删除的行");
  DropFile* f = editable_current(refusal);
  if (!f) return refusal;
  begin_step(*f, "删除掉落");
  // `lines` points into f->lines, which the removal shifts, so the pointers must not be read after
  // this call; only the returned count is used.
  int64_t n = delete_lines(*f, lines);
  settle_step(*f);
  content_changed(*current_);
  Result r = Result::done({}, format("已删除 %d 条掉落", static_cast<int>(n)));
  r.count = n;
  return r;
}

Result DropSession::duplicate_rows(const std::vector<size_t>& rows) {
  Result refusal;
  auto lines = lines_of_current(rows);
  if (lines.empty()) return Result::warning("请先选中要复制的行");
  DropFile* f = editable_current(refusal);
  if (!f) return refusal;
  begin_step(*f, "复制行");
  // Inserting lines can move the whole vector, so `lines` is spent after this call, as in
  // delete_rows.
  int64_t n = duplicate_lines(*f, lines);
  settle_step(*f);
  content_changed(*current_);
  Result r = Result::done({}, format("已复制 %d 行", static_cast<int>(n)));
  r.count = n;
  return r;
}

Result DropSession::add_drop(const std::string& item, const std::string& den, const std::string& count) {
  Result refusal;
  DropFile* f = editable_current(refusal);
  if (!f) return refusal;
  begin_step(*f, "新增掉落");
  // The lzk:: prefix is needed: inside the class the plain name finds this member instead of the
  // free function.
  Result r = lzk::add_drop(*f, item, den, count);
  settle_step(*f);
  // The step is settled before this return, so a refused add leaves no undo step. Marks, counts
  // and generation stay as they were, which relies on a failed add leaving the lines alone.
  if (!r.ok) return r;
  content_changed(*current_);
  smart_snapshot();
  r.status = r.message;
  r.message.clear();
  return r;
}

Result DropSession::set_rows_odds(const std::vector<size_t>& rows, int64_t den) {
  Result refusal;
  auto lines = lines_of_current(rows);
  if (lines.empty()) return Result::warning("请先选中要修改的行");
  DropFile* f = editable_current(refusal);
  if (!f) return refusal;
  begin_step(*f, format("快速设置概率 1/%lld", static_cast<long long>(den)));
  // The count reported is what set_odds returns, not the number of rows selected.
  int64_t n = set_odds(lines, den);
  settle_step(*f);
  content_changed(*current_);
  Result r = Result::done({}, format("已快速设置 %d 条掉落概率为 1/%lld", static_cast<int>(n), static_cast<long long>(den)));
  r.count = n;
  return r;
}

Result DropSession::set_group_odds(size_t row, const std::string& odds_text) {
  Result refusal;
  DropFile* f = editable_current(refusal);
  if (!f) return refusal;
  const FileGroups groups = find_groups(*f);
  // `row` is checked before the lookup, so a non-null `g` also proves that lines[row] exists in
  // the next test. That test refuses group lines that are not drops, such as the #CHILD line
  // itself.
  const DropGroup* g = row < f->lines.size() ? groups.group_of(row) : nullptr;
  if (!g || !f->lines[row].is_drop()) return Result::warning("所选行不在 #CHILD 分组中");
  std::string text(trim(odds_text));
  // The numerator starts at 1 so that a bare number means one in that many: "3" gives 1/3, while
  // "2/5" sets both parts.
  std::optional<int64_t> num = 1, den;
  if (size_t slash = text.find('/'); slash != std::string::npos) {
    num = read_whole(text.substr(0, slash));
    den = read_whole(text.substr(slash + 1));
  } else {
    den = read_whole(text);
  }
  // The optionals are tested before they are read. Refused text, such as "0/3", returns before
  // begin_step, so neither the line nor the undo stack is touched.
  if (!num || !den || *num < 1 || *den < 1 || *num > MAX_ODDS || *den > MAX_ODDS) {
    return Result::error(format("分组概率必须写成 分子/分母（如 1/3），分子和分母为 1 到 %lld 的整数",
                                static_cast<long long>(MAX_ODDS)));
  }
  begin_step(*f, "修改分组概率");
  DropLine& head = f->lines[g->head];
  head.set_raw(with_group_odds(head.raw(), *num, *den));
  settle_step(*f);
  content_changed(*current_);
  smart_snapshot();
  return Result::done({}, format("分组概率已改为 %lld/%lld（第%d行）", static_cast<long long>(*num),
                                 static_cast<long long>(*den), static_cast<int>(g->head + 1)));
}

Result DropSession::scale_rows(const std::optional<std::vector<size_t>>& rows, const std::string& factor_text) {
  return scale_rows_step(rows, factor_text, {});
}

// No value in `rows` means every drop of the file, while an empty list is a selection with nothing
// in it and gets a warning. All checks come before begin_step. An empty `desc` gets a label built
// from the multiplier.
Result DropSession::scale_rows_step(const std::optional<std::vector<size_t>>& rows, const std::string& factor_text,
                                    const std::string& desc) {
  Result refusal;
  DropFile* f = editable_current(refusal);
  if (!f) return refusal;
  double mult = 0;
  Result m = read_multiplier(factor_text, mult);
  if (!m.ok) return m;
  // Used only to find out whether there is anything to scale. The scaling itself goes by file and
  // row index, because it must also reach the #CHILD lines, which are not among these pointers.
  std::vector<DropLine*> targets;
  if (rows) {
    targets = lines_of_current(*rows);
    if (targets.empty()) return Result::warning("请先在表格中选中要调整的行");
  } else {
    targets = f->drops();
  }
  if (targets.empty()) return Result::warning("没有可调整的掉落");
  begin_step(*f, desc.empty() ? format("倍率调整 ×%s", format_factor(mult).c_str()) : desc);
  // Groups are scaled on their #CHILD line, so members keep their weights.
  int64_t changed = rows ? scale_file_lines(*f, *rows, mult) : scale_file(*f, mult);
  settle_step(*f);
  content_changed(*current_);
  Result r = Result::done(
      {}, format("批量调整完成：倍率 ×%s，%d 条掉落已更新", format_factor(mult).c_str(), static_cast<int>(changed)));
  r.count = changed;
  return r;
}

Result DropSession::quick_scale(double mult) {
  Result refusal;
  DropFile* f = editable_current(refusal);
  if (!f) return refusal;
  const char* action = mult < 1 ? "降低" : "提高";
  // The factor goes through text, so it meets the same read_multiplier check as a typed one, and
  // the value applied is the one the label shows.
  return scale_rows_step(std::nullopt, format_factor(mult),
                         format("快速%s ×%s", action, format_factor(mult).c_str()));
}

// Works on all loaded files, whether or not one is current. The step covers several files and is
// not settled, as step_fp_ can hold only one file's fingerprint.
Result DropSession::keyword_adjust(const std::string& keyword, KeywordMode mode, double value) {
  auto matches = keyword_matches(files_, keyword);
  std::vector<size_t> touched;
  std::vector<KeywordMatch> usable;
  for (const auto& m : matches) {
    if (files_[m.file].binary()) continue;  // read-only
    usable.push_back(m);
    // Comparing with the last entry is enough only while matches of one file stand together: files
    // 0,0,2,2 give {0,2}. A file coming back later would be recorded twice.
    if (touched.empty() || touched.back() != m.file) touched.push_back(m.file);
  }
  if (usable.empty()) return Result::warning(format("未找到物品名包含「%s」的掉落记录", keyword.c_str()));
  std::string action = keyword_action(mode, value);
  std::vector<const DropFile*> recorded;
  for (size_t i : touched) recorded.push_back(&files_[i]);
  undo_.snapshot(recorded, format("按字符调整「%s」%s", keyword.c_str(), action.c_str()));
  // m.line points into files_, so no line may be added or removed between the search and this
  // loop.
  for (const auto& m : usable) keyword_adjust_line(*m.line, mode, value);
  for (size_t i : touched) content_changed(i);
  Result r = Result::done(
      format("已成功调整%d条包含「%s」的掉落记录！\n可按Ctrl+Z撤销", static_cast<int>(usable.size()), keyword.c_str()),
      format("已按字符「%s」调整%d条掉落（%s）", keyword.c_str(), static_cast<int>(usable.size()), action.c_str()));
  r.count = static_cast<int64_t>(usable.size());
  return r;
}

// Indices out of range and read-only files are dropped, and the messages count only the files
// left. Repeats are not removed, so `targets` should name each file once.
Result DropSession::apply_scheme(const Scheme& scheme, const std::vector<size_t>& targets) {
  std::vector<size_t> usable;
  for (size_t i : targets) {
    if (i < files_.size() && !files_[i].binary()) usable.push_back(i);
  }
  if (usable.empty()) return Result::warning("没有匹配到任何爆率文件");
  std::vector<const DropFile*> recorded;
  for (size_t i : usable) recorded.push_back(&files_[i]);
  undo_.snapshot(recorded, format("智能方案「%s」", scheme.name.c_str()));
  auto [adjusted, total] = apply_scheme_files(files_, usable, scheme);
  for (size_t i : usable) content_changed(i);
  smart_snapshot();
  Result r = Result::done(
      format("智能方案「%s」已应用到 %d 个文件\n调整掉落 %d / %d 条\n\n请检查后再「全部保存」\n（可按 Ctrl+Z 撤销）",
             scheme.name.c_str(),
             static_cast<int>(usable.size()), static_cast<int>(adjusted), static_cast<int>(total)),
      format("智能方案完成：「%s」×%d 个文件，%d/%d 条掉落已调整", scheme.name.c_str(), static_cast<int>(usable.size()),
             static_cast<int>(adjusted), static_cast<int>(total)));
  r.count = adjusted;
  return r;
}

Result DropSession::undo_last() {
  if (!undo_.can_undo()) return Result::warning("没有可撤销的操作");
  // The paths are copied out first because they are needed after the undo, when the newest step
  // may be a different one.
  std::vector<std::string> paths;
  for (const auto& [path, lines] : undo_.stack().back().files) paths.push_back(path);
  // Views are told while the old lines still exist, so they can let go of them before undo
  // replaces the content.
  ++generation_;
  if (before_replace) before_replace();
  UndoResult u = undo_.undo(files_);
  if (!u.ok) return Result::warning(u.msg);
  for (size_t i = 0; i < files_.size(); ++i) {
    // Files are matched by path, so a path loaded twice is refreshed in both places.
    // content_changed compares with the saved state, so undoing back to it also clears the unsaved
    // mark.
    if (std::find(paths.begin(), paths.end(), files_[i].path()) != paths.end()) content_changed(i);
  }
  smart_snapshot();
  return Result::done(u.msg + "\n\n（撤销后如需保存请点「全部保存」）", u.msg);
}

}  // namespace lzk
