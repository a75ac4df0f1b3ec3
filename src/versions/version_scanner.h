// The version scanner: weak settings and faults of a server tree in five
// categories (gateway files, main configuration files, NPC scripts, leftover
// files, drop tables), repairs of single lines, the UTF-8 report, and moving
// leftover files into a dated quarantine folder.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"

namespace lzk {

// The categories in scan order.
inline constexpr std::array<const char*, 5> SCAN_CATEGORIES = {"网关漏洞", "配置漏洞", "脚本BUG", "安全漏洞", "参数错误"};
inline constexpr std::array<const char*, 5> SCAN_SEVERITIES = {"严重", "高危", "中危", "低危", "提示"};
// The script category stops after the file in which the total passes this.
inline constexpr size_t SCAN_FINDING_CAP = 500;

struct ScanFinding {
  std::string rule;         // "G1" … "P2"
  std::string severity;     // one of SCAN_SEVERITIES
  std::string category;     // one of SCAN_CATEGORIES
  std::string file;         // full path
  int line = 0;             // from 1; 0 for a finding about the whole file
  std::string description;  // passwords masked
  bool fixable = false;     // a line repair exists (and, for passwords, a replacement is configured)
  std::string content;      // the line as read, trimmed of its line end (passwords masked); "" for line 0
  std::string raw;          // the line's bytes as scanned: a repair changes the line only if it still holds them
  std::string next_raw;     // S3: the bytes of the line after "#ACT" as scanned
  bool repaired = false;
  // X1/X2: the file itself is the problem; it is moved away by quarantine_files, never by a repair.
  bool whole_file() const { return rule == "X1" || rule == "X2"; }
};

// The password lists and the replacement, from the deployment configuration.
// An empty list turns its default-password test off; without a replacement
// password findings are not fixable.
struct ScanSettings {
  std::vector<std::string> gate_passwords, gm_passwords, db_passwords;
  std::string new_password;
  bool any_list() const { return !gate_passwords.empty() || !gm_passwords.empty() || !db_passwords.empty(); }
};

struct ScanOutcome {
  std::vector<ScanFinding> findings;
  std::array<int, 5> per_severity{};  // in SCAN_SEVERITIES order
  bool capped = false;                // the script category stopped at the cap
};

// Scans `root` for the ticked categories (flags in SCAN_CATEGORIES order).
// The caller checks that root is an existing folder.
ScanOutcome scan_version(const std::filesystem::path& root, const std::array<bool, 5>& categories,
                         const ScanSettings& settings);

// "扫描完成！共发现 %d 个问题（严重:%d 高危:%d 中危:%d 低危:%d 提示:%d）"
std::string scan_status_line(const ScanOutcome& o);
// Notes on what the configuration left out (password lists, replacement); empty when all is set.
std::vector<std::string> scan_settings_notes(const ScanSettings& settings);

// Repairs the findings at `indices` (line findings that are fixable and not
// repaired yet; others are passed over) and marks those repaired. Each file
// is opened once and saved once with a .bak. Returns how many were repaired;
// `problems` collects why others were not.
int repair_findings(std::vector<ScanFinding>& findings, const std::vector<size_t>& indices,
                    const ScanSettings& settings, std::vector<std::string>& problems);
// Every fixable line finding, in list order.
std::vector<size_t> repairable_indices(const std::vector<ScanFinding>& findings);

// The whole-file findings (X1/X2) whose files still exist.
std::vector<size_t> quarantine_candidates(const std::vector<ScanFinding>& findings);
// Moves those files into `quarantine_root`/<folder name>_<YYYYmmdd_HHMMSS>/ at
// their paths relative to `root` (never deleting them) and marks their
// findings repaired. `count` is the number moved; `status` names the folder.
Result quarantine_files(std::vector<ScanFinding>& findings, const std::vector<size_t>& indices,
                        const std::filesystem::path& root, const std::filesystem::path& quarantine_root);

// The report text (UTF-8, LF); `dir_text` as the operator gave it, `when` as
// "%Y-%m-%d %H:%M:%S".
std::string scan_report(const std::vector<ScanFinding>& findings, const std::string& dir_text,
                        const std::string& when, const ScanSettings& settings);

// "是", "否", "已修复" or "隔离" for the list's column.
std::string fixable_text(const ScanFinding& f);

// Local time now in strftime `fmt`.
std::string local_time_text(const char* fmt);

// Files below `dir` in a top-down walk, each folder's files in name order
// before its subfolders in name order; `max_depth` limits how many folder
// levels below `dir` are entered (-1: all). Unreadable folders are skipped.
std::vector<std::filesystem::path> walk_files_sorted(const std::filesystem::path& dir, int max_depth = -1);

}  // namespace lzk
