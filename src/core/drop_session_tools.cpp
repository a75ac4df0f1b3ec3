// The session's tools over all loaded files_: diagnosis and repair, report,
// backups and restore, advanced adjustment and stored schemes.
#include <algorithm>

#include "core/drop_ops.h"
#include "core/drop_session.h"
#include "core/drop_stats.h"

namespace lzk {

// Indices of the files that may be changed, in loaded order; binary files are read-only and left
// out.
std::vector<size_t> DropSession::text_files() const {
  std::vector<size_t> out;
  for (size_t i = 0; i < files_.size(); ++i) {
    if (!files_[i].binary()) out.push_back(i);
  }
  return out;
}

Result DropSession::diagnose(DiagnoseReport& out) const {
  if (files_.empty()) return Result::warning("请先打开爆率文件");
  out = smart_diagnose(files_);
  return Result::done();
}

Result DropSession::auto_fix(RepairCounts& out) {
  // Cleared before any return, so a refusal leaves zero counts and the sums below start from
  // nothing.
  out = {};
  const auto targets = text_files();
  if (targets.empty()) return Result::warning("请先打开爆率文件");
  std::vector<const DropFile*> recorded;
  for (size_t i : targets) recorded.push_back(&files_[i]);
  // One step covers all files, so a single undo takes back the whole repair. It is recorded even
  // when the repair finds nothing to change.
  undo_.snapshot(recorded, "一键修复");
  ++generation_;
  if (before_replace) before_replace();  // lines are removed: views must not read them
  for (size_t i : targets) {
    out += repair_file(files_[i]);
    content_changed(i);
  }
  smart_snapshot();
  Result r = Result::done(repair_message(out), repair_status(out));
  r.count = out.total();
  return r;
}

Result DropSession::report(const std::string& item_filter, std::vector<std::string>& lines) const {
  lines.clear();
  const DropFile* f = current_file();
  if (!f) return Result::warning("请先打开爆率文件");
  // Read-only files can be reported too, as nothing is written. The rows come from visible_rows,
  // so the report covers what the table shows under the same filter.
  return odds_report(*f, visible_rows(item_filter), lines);
}

std::vector<size_t> DropSession::files_at(const std::string& path) const {
  std::vector<size_t> out;
  for (size_t i = 0; i < files_.size(); ++i) {
    if (files_[i].path() == path) out.push_back(i);
  }
  return out;
}

// The backup is put back on disk first, then each loaded copy of its target is read again. When
// the target is not loaded, only the disk changes. No undo step is recorded here.
Result DropSession::restore(const std::string& bak_path) {
  Result r = restore_backup_file(bak_path);
  if (!r.ok) return r;
  for (size_t i : files_at(backup_target(bak_path))) {
    Result reread = reload_file(i);
    if (!reread.ok) {
      // The disk already holds the restored file at this point, so the message tells of that
      // success as well as the failed reading.
      reread.message = r.message + "\n\n" + reread.message;
      return reread;
    }
  }
  smart_snapshot();
  return r;
}

std::vector<size_t> DropSession::advanced_targets(bool current_only) const {
  if (current_only && current_ && *current_ < files_.size()) {
    // A read-only current file gives an empty list instead of falling through to all files, so a
    // request for one file does not widen. With files text, binary, text and the second current,
    // the result is {} when current_only is set and {0,2} when it is not.
    if (files_[*current_].binary()) return {};
    return {*current_};
  }
  return text_files();
}

Result DropSession::advanced_adjust(const AdvancedConfig& cfg, bool current_only) {
  const auto targets = advanced_targets(current_only);
  if (targets.empty()) return Result::warning("没有可调整的文件");
  std::vector<const DropFile*> recorded;
  for (size_t i : targets) recorded.push_back(&files_[i]);
  // Recorded before advanced_apply changes the lines, with all targets in one step, so one undo
  // reverts them together.
  undo_.snapshot(recorded, "高级智能调整");
  auto [changed, total] = advanced_apply(files_, targets, cfg);
  for (size_t i : targets) content_changed(i);
  smart_snapshot();
  Result r = Result::done(
      format("高级智能调整已完成\n\n调整掉落：%lld / %lld 条\n\n请检查后再「全部保存」\n（可按 Ctrl+Z 撤销）",
             static_cast<long long>(changed), static_cast<long long>(total)),
      format("高级智能调整完成：%lld/%lld 条掉落已更新", static_cast<long long>(changed), static_cast<long long>(total)));
  r.count = changed;
  return r;
}

// Shared by load_scheme and tune_scheme. Both check that a text file is loaded before calling,
// since this would otherwise record an undo step with no files. Returns the adjusted and the total
// number of drops.
std::pair<int64_t, int64_t> DropSession::apply_factors(const Scheme& scheme, const std::string& desc) {
  const auto targets = text_files();
  std::vector<const DropFile*> recorded;
  for (size_t i : targets) recorded.push_back(&files_[i]);
  undo_.snapshot(recorded, desc);
  auto counts = apply_scheme_files(files_, targets, scheme, true);
  for (size_t i : targets) content_changed(i);
  smart_snapshot();
  return counts;
}

Result DropSession::load_scheme(const Scheme& scheme) {
  if (text_files().empty()) return Result::warning("请先打开爆率文件");
  auto [adjusted, total] = apply_factors(scheme, "加载方案：" + scheme.name);
  Result r = Result::done(format("方案「%s」已加载\n\n调整掉落：%lld / %lld 条\n（可按 Ctrl+Z 撤销）", scheme.name.c_str(),
                                 static_cast<long long>(adjusted), static_cast<long long>(total)),
                          format("已加载方案「%s」：%lld/%lld 条掉落已调整", scheme.name.c_str(),
                                 static_cast<long long>(adjusted), static_cast<long long>(total)));
  r.count = adjusted;
  return r;
}

Result DropSession::tune_scheme(const std::array<double, 5>& mult) {
  if (text_files().empty()) return Result::warning("请先打开爆率文件");
  // A temporary scheme carries the five factors so that tuning takes the same path as a stored
  // scheme; its other members keep their defaults.
  Scheme s;
  s.name = "方案微调";
  s.mult = mult;
  auto [adjusted, total] = apply_factors(s, "方案微调");
  // The empty first text means no box: tuning reports in the status line only, while load_scheme
  // fills both.
  Result r = Result::done({}, format("微调已应用：%lld/%lld 条掉落已调整", static_cast<long long>(adjusted),
                                     static_cast<long long>(total)));
  r.count = adjusted;
  return r;
}

}  // namespace lzk
