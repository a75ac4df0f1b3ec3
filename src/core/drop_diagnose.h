// Diagnosis and one-click repair of loaded drop files, the odds report of one
// file, and the .bak backups every save leaves behind. No windows here: the
// texts are built for whoever shows them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"
#include "core/drop_file.h"

namespace lzk {

struct DiagnoseReport {
  std::vector<std::string> lines;  // the report, a line each
  int64_t empty_files = 0;
  int64_t dup_files = 0;
  int64_t bad_files = 0;
  // The repair has something to do about what the report found.
  bool can_repair() const { return dup_files > 0 || bad_files > 0; }
};
DiagnoseReport smart_diagnose(const std::vector<DropFile>& files);
// Report lines about the file's "#CALL [\\path] @label" includes whose file is
// missing (looked up under QuestDiary in the Envir folder that holds
// MonItems, letter case aside), or one line saying they cannot be checked.
std::vector<std::string> include_findings(const DropFile& file);
// The paths of the file's "#CALL [path] @label" lines, as written.
std::vector<std::string> include_paths(const DropFile& file);

struct RepairCounts {
  int64_t merged = 0;    // duplicate lines removed
  int64_t fixed = 0;     // odds set to 1/100
  int64_t adjusted = 0;  // counts of big certain drops set to 1
  int64_t total() const { return merged + fixed + adjusted; }
  RepairCounts& operator+=(const RepairCounts& o) {
    merged += o.merged;
    fixed += o.fixed;
    adjusted += o.adjusted;
    return *this;
  }
};
// Merges duplicates (per scope; identical repeats stay), sets bad odds to
// 1/100 and the count of certain drops of 5 or more to "1". In memory only.
RepairCounts repair_file(DropFile& file);
// The text that replaces the diagnosis report after a repair.
std::vector<std::string> repair_report_lines(const RepairCounts& c);
std::string repair_status(const RepairCounts& c);   // "一键修复完成：合并%d / 修复%d / 调整%d"
std::string repair_message(const RepairCounts& c);  // the "修复完成" box
extern const char* const REPAIR_QUESTION;           // "将自动执行以下修复：…"

// The odds report of the given drop lines of a file (line indices, as the
// table shows them). Warning "当前没有掉落数据" when none of them is a drop line.
Result odds_report(const DropFile& file, const std::vector<size_t>& rows, std::vector<std::string>& lines);

struct BackupEntry {
  std::string path;      // the .bak file
  int64_t made_ns = 0;   // when the backup was made (see list_backups)
  std::string label;     // "[2024-05-01 13:07]  祖玛卫士.txt"
};
// The .bak files (any letter case, regular files only) in every existing
// folder that holds a loaded file, all of them, newest first. "Newest" is
// when the backup was made (its status-change time, set by the rename that
// put it in place), not its modification time, which a backup keeps from
// the file it copies.
std::vector<BackupEntry> list_backups(const std::vector<DropFile>& files);
// The file a backup belongs to: its path without the last four characters.
std::string backup_target(const std::string& bak_path);
// Keeps the target's content as "<target>.pre_restore", then puts the backup
// in its place; each copy is made beside its destination and renamed over
// it. Error "原文件不存在：…" when the target is gone.
Result restore_backup_file(const std::string& bak_path);

}  // namespace lzk
