// The zone-merge workflow: the operator's plan (master, slaves, output
// folder, kinds of data, conflict policies), its checks, the backup that
// copies the zones, the preview and the run that record the merge's steps,
// and the report. Nothing here opens or changes game data: the run writes a
// summary into a new folder of its own, and the backup only reads the zones.
#pragma once

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace lzk {

struct MergeKind {
  std::string_view label;    // check-box text
  std::string_view word;     // word of the preview
  std::string_view summary;  // line of the summary file
};
extern const std::array<MergeKind, 12> MERGE_KINDS;
// The kind whose choice changes what a run records (guild data).
inline constexpr size_t GUILD_KIND = 6;

extern const std::array<std::string_view, 3> ID_POLICIES;
extern const std::array<std::string_view, 4> ROLE_POLICIES;
extern const std::array<std::string_view, 3> GUILD_POLICIES;

// The last line of every summary file and the window's standing notice.
inline constexpr std::string_view MERGE_NOTICE =
    "说明：本工具只记录合区流程，未修改任何游戏数据，请按记录的步骤用服务端工具完成合区。";

struct MergePlan {
  std::string master;               // a version folder or a database file; "" when none is chosen
  std::vector<std::string> slaves;  // ordered, distinct
  std::string output;               // the output folder as typed
  std::array<bool, 12> kinds{true, true, true, true, true, true, true, true, true, true, true, true};
  std::string id_policy{ID_POLICIES[0]};
  std::string role_policy{ROLE_POLICIES[0]};
  std::string guild_policy{GUILD_POLICIES[0]};
  std::string zone_tag = "2区";
};

// The output folder a new plan starts with: 合区数据 in the home folder.
std::string default_merge_output();

// Appends a slave unless the same path is already listed (a trailing
// separator or "." components make no difference). True when added.
bool add_slave(std::vector<std::string>& slaves, const std::string& path);

// The last component of a path, also for folders written with a trailing separator.
std::string base_name(std::string_view path);

enum class MergeAction { Backup, Preview, Run };

// The checks before an action, in order: a master, a slave, and for backup
// and run an output folder that is not blank and lies outside the master and
// every slave folder (a backup into one of them would copy itself). The
// first failure is an error with its message; ok otherwise.
Result check_merge(const MergePlan& plan, MergeAction action);

// What a scan of a version folder finds, as the information line reads:
// "主库信息：数据库文件：3个 | Mir200目录：存在 | Envir目录：存在".
std::string scan_version_dir(const std::filesystem::path& dir, std::string_view tag);

using MergeClock = std::function<std::chrono::system_clock::time_point()>;
using MergeLog = std::function<void(const std::string&)>;
MergeClock system_merge_clock();

// Local time as "%Y%m%d_%H%M%S" and as "%H:%M:%S".
std::string merge_timestamp(std::chrono::system_clock::time_point t);
std::string merge_log_time(std::chrono::system_clock::time_point t);
// One line of the log: "[HH:MM:SS] message\n".
std::string merge_log_line(std::chrono::system_clock::time_point t, std::string_view message);

// The ready lines the log opens with.
std::vector<std::string> merge_ready_lines();
// The preview: the log's lines and the box's text.
std::vector<std::string> preview_log(const MergePlan& plan);
std::string preview_message(const MergePlan& plan);
// The question before a run.
std::string run_question(const MergePlan& plan);
// The summary file's text for a run at `timestamp`.
std::string merge_summary_text(const MergePlan& plan, std::string_view timestamp);
// The exported report: header, the log as shown, one more line feed.
std::string merge_report_text(std::string_view log, std::string_view timestamp);

struct MergeOutcome : Result {
  std::string dir;  // the folder the action made ("" when it made none)
};

// Copies the master and every slave into 合区备份_<time>/主库 and /从库N
// inside the output folder and compares each copy with its source (sizes and
// bytes). Logs each step; stops with an error at the first failure. On
// success the message is the box's text ("所有数据已备份到：\n<folder>").
MergeOutcome backup_merge(const MergePlan& plan, const MergeLog& log, const MergeClock& now);

// Records the merge of each slave in the log and writes 合区结果说明.txt into
// a new 合区结果_<time> folder. Reads and changes no game data. On success
// the message is the box's text.
MergeOutcome run_merge(const MergePlan& plan, const MergeLog& log, const MergeClock& now);

// Writes the report of `log` to `path` (UTF-8).
Result export_merge_report(const std::filesystem::path& path, std::string_view log, const MergeClock& now);

}  // namespace lzk
