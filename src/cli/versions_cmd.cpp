/*
 * Keeps a registry of imported game-server folders and works on the files of one of them. Verbs
 * come in two kinds: on_registry runs those that show or change the list itself, while on_version
 * first finds the version named by --version or the current one. Both send the words through
 * prepare, which parses them and rejects options the verb does not take, then open a fresh
 * VersionManager and call the verb's lambda. Verbs that change the list end with report_save,
 * whose result decides the exit status. Scan and optimize do their work in run_scan and
 * run_optimize.
 */
#include "cli/versions_cmd.h"

#include "base/text_codec.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <ostream>

#include "base/platform.h"
#include "shell/settings.h"
#include "base/number_text.h"
#include "base/text_io.h"
#include "versions/version_info.h"
#include "versions/version_manager.h"
#include "versions/version_optimizer.h"
#include "versions/version_scanner.h"

namespace lzk {
namespace {

using cli::Group;
using cli::Io;
using cli::Status;
using cli::usage_error;
using cli::Verb;

// Maps each verb to its help text. versions_group looks the texts up with at, which throws for an
// absent key, so a new verb needs an entry here as well.
const std::map<std::string, std::string>& help_texts() {
  static const std::map<std::string, std::string> help = {
      {"list",
       "用法：lanzhoukit versions list\n"
       "每个版本一行：第一项当前版本为 *、其余为空格，之后是名称、引擎、路径，以制表符分隔。\n"},
      {"add",
       "用法：lanzhoukit versions add PATH\n"
       "导入版本根目录（含 Mir200 的目录），自动识别引擎、配置文件、MapInfo.txt、Npcs.txt、Merchant.txt 和 MonItems 目录。\n"
       "名称取目录名；已被占用时加 _N（取最小的空闲 N，N ≥ 2）。没有当前版本时新版本成为当前版本。\n"},
      {"select",
       "用法：lanzhoukit versions select NAME\n"
       "把名为 NAME 的版本设为当前版本。\n"},
      {"remove",
       "用法：lanzhoukit versions remove NAME\n"
       "从清单中移除名为 NAME 的版本，版本文件不会被删除。移除当前版本后，清单中的第一个版本成为当前版本。\n"},
      {"rescan",
       "用法：lanzhoukit versions rescan [NAME] [--version NAME]\n"
       "重新识别版本的引擎、配置文件、MapInfo.txt、Npcs.txt 和 Merchant.txt（爆率目录与文件数保持导入时的值）。\n"},
      {"info",
       "用法：lanzhoukit versions info [--version NAME]\n"
       "输出版本信息：名称、路径、引擎、导入时间、配置文件与端口、地图/NPC/商人文件、爆率目录、地图数量。\n"},
      {"ports",
       "用法：lanzhoukit versions ports [--version NAME]\n"
       "每个端口项一行：键、行序号（从 0 起）、值、节，以制表符分隔；同一个键出现几次就有几行。\n"
       "节是该行上方最近的 [节] 标题（第一个标题之前的行为空）；以 ;、#、// 开头的注释行不列出。\n"},
      {"set-port",
       "用法：lanzhoukit versions set-port [节/]KEY VALUE [--version NAME]\n"
       "把配置文件中一行 KEY = 数字 改为 VALUE（1–65535 的整数），只改动这些数字；修改前备份为 .bak。\n"
       "节/KEY 指 [节] 下的那一行（节不区分大小写；/KEY 指第一个标题之前的行）；只写 KEY 时该键必须只出现在一行。\n"
       "同一个键出现在多行（如 [DBServer] 与 [LoginServer] 的 ServerPort）而未指明节，或 节/KEY 对应多行时，\n"
       "不写入任何内容，列出这些行，退出码为 1。KEY 区分大小写，RunGatePort、GatePort1 等其他键不受影响。\n"},
      {"add-map",
       "用法：lanzhoukit versions add-map ID NAME [PARAMS] [--version NAME]\n"
       "在 MapInfo.txt 末尾写入一行地图。文件中的地图写成 [ID 名称] 形式时按同样的格式写入（分隔符与最后一个地图行相同，\n"
       "PARAMS 写在 ] 之后），否则写成 ID NAME 或 ID NAME [PARAMS]。ID 为整数，按原样写入（0121 与 121 是两个地图）；\n"
       "NAME 不能含空格。地图编号已存在时拒绝写入；[ID 名称] 形式的文件中，以编号开头而没有方括号的行是地图之间的连接，\n"
       "不算地图。修改前备份为 .bak。\n"},
      {"add-npc",
       "用法：lanzhoukit versions add-npc NAME MAP X Y [SCRIPT [RANGE [DIR]]] [--merchant] [--version NAME]\n"
       "在 Npcs.txt 末尾写入一行：NAME MAP X Y SCRIPT RANGE DIR；加 --merchant 时写入 Merchant.txt，行末多一个 0。\n"
       "SCRIPT 默认为 NAME，RANGE 与 DIR 默认为 0；MAP、X、Y、RANGE、DIR 为整数。修改前备份为 .bak。\n"},
      {"scan",
       "用法：lanzhoukit versions scan [--report FILE] [--repair] [--version NAME]\n"
       "扫描版本目录的网关、配置、脚本、遗留文件和爆率问题，每个问题一行：文件:行号: 级别: 说明\n"
       "（文件为相对版本目录的路径；整个文件的问题行号为 0；密码只显示为 ******）。\n"
       "--repair 修复所有可修复的行问题（每个文件修改前备份为 .bak，只改动问题所在的行），已修复的问题标 [已修复]；\n"
       "备份文件和明文凭据文件不会被删除，请在版本漏洞扫描窗口中移到隔离文件夹。\n"
       "--report FILE 另存 UTF-8 扫描报告。默认密码清单与替换密码来自 deploy.json：scan_gate_passwords、\n"
       "scan_gm_passwords、scan_db_passwords（数组）和 scan_new_password；未配置时相应检查不执行、密码问题不可修复。\n"
       "退出码：0 没有未修复的严重或高危问题；1 仍有严重或高危问题，或版本目录无法读取；2 用法错误。\n"},
      {"optimize",
       "用法：lanzhoukit versions optimize [--apply] [--only KEY...] [--version NAME]\n"
       "在版本的配置文件（按名称顺序遍历，最多30个）中查找优化项，每个将要修改的行输出一行：\n"
       "文件:行号: 项目键: 原行 -> 新行；键名只是包含关键字的行标 (未选)，不会被修改。\n"
       "默认检查所有可自动优化的项目；--only 只处理列出的项目键（如 max_connect timeout）。\n"
       "--apply 写入未标 (未选) 的行：文件第一次被修改前备份为 .bak，已有 .bak 时另存 .bak.年月日_时分秒。\n"
       "项目键：max_connect timeout heartbeat send_buffer recv_buffer max_packet message_queue qps_limit\n"
       "auto_reconnect reconnect_count reconnect_interval offline_protect protect_time ping_limit robot_interval\n"
       "same_screen cache_size object_pool max_cache_obj mem_release async_db db_cache db_pool log_level log_size\n"
       "anti_ddos auto_backup backup_interval backup_keep（其余项目需手动优化）。\n"},
  };
  return help;
}

// The parsed command line: pos holds the plain words, the other fields the options. All verbs
// share it, so prepare has to reject options that belong to another verb.
struct Args {
  std::vector<std::string> pos;
  std::optional<std::string> version;
  bool merchant = false;
  bool help = false;
  std::optional<std::string> report;
  bool repair = false;
  bool apply = false;
  // Unset means the default selection of optimize; when set it has at least one key.
  std::optional<std::vector<std::string>> only;
};

// Separates the options from the words; a negative number is a word.
bool parse(const std::vector<std::string>& args, Args& a, std::string& error) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& s = args[i];
    if (s == "--help" || s == "-h") {
      a.help = true;
    } else if (s == "--merchant") {
      a.merchant = true;
    } else if (s == "--repair") {
      a.repair = true;
    } else if (s == "--apply") {
      a.apply = true;
    } else if (s == "--report") {
      if (i + 1 >= args.size()) {
        error = "--report 后面需要报告文件名";
        return false;
      }
      a.report = args[++i];
    } else if (s == "--only") {
      // The keys that follow, up to the next option.
      std::vector<std::string> keys;
      while (i + 1 < args.size() && !args[i + 1].starts_with("--")) keys.push_back(args[++i]);
      // The run of keys ends at a word starting with two dashes, so --only timeout log_level
      // --apply collects two keys. With nothing collected the option is an error.
      if (keys.empty()) {
        error = "--only 后面需要至少一个项目键";
        return false;
      }
      // A second --only adds its keys to the first one's instead of replacing them.
      if (!a.only) a.only.emplace();
      a.only->insert(a.only->end(), keys.begin(), keys.end());
    } else if (s == "--version") {
      if (i + 1 >= args.size()) {
        error = "--version 后面需要版本名称";
        return false;
      }
      a.version = args[++i];
    } else if (s.size() > 1 && s[0] == '-' && !(s[1] >= '0' && s[1] <= '9')) {
      // Only a dash followed by something other than a digit lands here: -x is refused, while -5
      // and a lone dash are words, which lets negative coordinates through.
      error = "未知选项 " + s;
      return false;
    } else {
      a.pos.push_back(s);
    }
  }
  return true;
}

// Tells the operator what became of an unreadable versions.json, or why the
// list could not be saved; false when it was not saved.
bool report_save(const VersionManager& reg, std::ostream& err) {
  // A notice can exist even though the save worked, so it is printed on its own and last_save
  // alone decides the return value.
  const std::string note = reg.save_notice();
  if (!note.empty()) err << note << "\n";
  return reg.last_save().ok;
}

// Warns that a list file that cannot be read is being treated as empty; the verb goes on all the
// same. Other states of the file, such as a missing one, give no warning.
void report_unreadable(const VersionManager& reg, std::ostream& err) {
  if (reg.file_state() == JsonState::Unreadable) {
    err << "注意：" << platform::path_to_utf8(reg.file().filename()) << " 无法读取（" << reg.file_problem()
        << "），按空清单处理；下次保存前会把原文件改名保留。\n";
  }
}

Status show(const Result& r, std::ostream& out, std::ostream& err) {
  if (r.ok) {
    if (!r.message.empty()) out << r.message << "\n";
    return Status::Done;
  }
  err << r.message << "\n";
  return Status::Failed;
}

// A path as the operator reads it: relative to the version folder.
std::string relative_to(const std::string& file, const std::filesystem::path& root) {
  // For root /v/a, the file /v/a/Mir200/x.txt becomes Mir200/x.txt. The comparison is on the text
  // of the paths alone, without touching the disk; when no relative form exists the result is
  // empty and the full name is kept.
  std::filesystem::path rel = platform::path_from_utf8(file).lexically_relative(root);
  return rel.empty() ? file : platform::path_to_utf8_generic(rel);
}

// The overload with an error code makes a failed lookup count as no directory instead of throwing.
// Scan and optimize call this first, so a moved folder is reported rather than shown as a version
// without findings.
bool readable_root(const VersionRecord& rec, std::ostream& err) {
  std::error_code ec;
  if (rec.path.empty() || !std::filesystem::is_directory(platform::path_from_utf8(rec.path), ec)) {
    err << "版本目录不存在或无法读取：" << rec.path << "\n";
    return false;
  }
  return true;
}

// Scans the version folder, repairs if asked, then prints the findings, so that each line shows
// its state after the repair. Failed means that a severe finding is left, a repair failed, or the
// work could not be completed.
Status run_scan(const VersionRecord& rec, const Args& a, Io& io) {
  std::ostream& out = io.out;
  std::ostream& err = io.err;
  if (!readable_root(rec, err)) return Status::Failed;
  const DeployConfig deploy = load_deploy();
  if (!deploy.problem.empty()) {
    err << "错误：" << deploy.problem << "\n";
    return Status::Failed;
  }
  ScanSettings settings{deploy.scan_gate_passwords, deploy.scan_gm_passwords, deploy.scan_db_passwords,
                        deploy.scan_new_password};
  for (const auto& note : scan_settings_notes(settings)) err << "注意：" << note << "\n";
  const std::filesystem::path root = platform::path_from_utf8(rec.path);
  ScanOutcome o = scan_version(root, {true, true, true, true, true}, settings);
  bool repair_failed = false;
  if (a.repair) {
    // This test comes before the first repair because the new password is written into GBK files;
    // one character that encoding lacks stops the run with no file changed.
    if (std::string ch = first_non_gbk(settings.new_password); !ch.empty()) {
      err << "错误：deploy.json 的 scan_new_password 含有 GBK 编码无法保存的字符" << describe_char(ch)
          << "（服务端文件是 GBK 编码），未修复任何文件\n";
      return Status::Failed;
    }
    std::vector<std::string> problems;
    // The findings are passed in so that repaired can be set on them; the loop below and the
    // report read them afterwards. Each text in problems is a repair that failed, and one is
    // enough to end the verb as Failed.
    const int n = repair_findings(o.findings, repairable_indices(o.findings), settings, problems);
    for (const auto& p : problems) err << "未修复：" << p << "\n";
    err << "已修复 " << n << " 个问题";
    if (!problems.empty()) err << "，" << problems.size() << " 个未能修复";
    err << "\n";
    repair_failed = !problems.empty();
  }
  bool severe_left = false;
  for (const auto& f : o.findings) {
    out << relative_to(f.file, root) << ":" << f.line << ": " << f.severity << ": " << f.description
        << (f.repaired ? " [已修复]" : "") << "\n";
    // Only unrepaired findings of the levels 严重 and 高危 affect the exit status; others are printed
    // but let it stay Done.
    if (!f.repaired && (f.severity == "严重" || f.severity == "高危")) severe_left = true;
  }
  err << scan_status_line(o) << "\n";
  // The report is written after the repair. If writing it fails, the verb is Failed whatever the
  // findings were.
  if (a.report) {
    try {
      write_file_atomic(platform::path_from_utf8(*a.report), scan_report(o.findings, rec.path, local_time_text("%Y-%m-%d %H:%M:%S"), settings));
      err << "扫描报告已导出到：" << *a.report << "\n";
    } catch (const FileError& e) {
      err << "导出报告失败：" << e.what() << "\n";
      return Status::Failed;
    }
  }
  return severe_left || repair_failed ? Status::Failed : Status::Done;
}

// Plans the changes, prints them, and writes only with --apply. The printed plan is the very one
// handed to run_optimization, so the preview and the writing start from the same changes.
Status run_optimize(const VersionRecord& rec, const Args& a, Io& io) {
  std::ostream& out = io.out;
  std::ostream& err = io.err;
  if (!readable_root(rec, err)) return Status::Failed;
  std::set<std::string> ticked = default_ticks();
  // --only replaces the default selection instead of adding to it. Keys are checked against
  // opt_items before planning starts, so a misspelt key ends in a usage error with no file
  // changed.
  if (a.only) {
    ticked.clear();
    for (const auto& k : *a.only) {
      auto it = std::find_if(opt_items().begin(), opt_items().end(), [&](const OptItem& i) { return k == i.key; });
      if (it == opt_items().end()) return usage_error(io, "未知的项目键 " + k);
      ticked.insert(k);
    }
  }
  const std::filesystem::path root = platform::path_from_utf8(rec.path);
  OptPlan plan = plan_optimization(root, ticked);
  for (const auto& c : plan.changes) {
    out << relative_to(platform::path_to_utf8(c.file), root) << ":" << c.line << ": " << opt_items()[c.item].key << ": " << c.old_text
        << " -> " << c.new_text << (c.ticked ? "" : " (未选)") << "\n";
  }
  if (!a.apply) return Status::Done;
  OptRun run = run_optimization(plan);
  for (const auto& line : run.lines) {
    if (line.find("❌") != std::string::npos) err << line << "\n";
  }
  for (const auto& b : run.backups) err << "备份：" << b << "\n";
  err << "自动优化成功 " << run.succeeded << " 项，失败 " << run.failed << " 项，需手动优化 " << run.manual << " 项\n";
  return run.failed ? Status::Failed : Status::Done;
}


// Parses the words of `verb` and checks the options it takes and the number
// of its words; false (the message printed) on a usage error.
bool prepare(std::string_view verb, const std::vector<std::string>& args, size_t lo, size_t hi, const char* wrong,
             Io& io, Args& a) {
  std::string error;
  // The comma operator prints the usage message and then yields false; the caller turns that into
  // Status::Usage.
  if (!parse(args, a, error)) return usage_error(io, error), false;
  // These verbs act on the list itself, not on the files of a chosen version, so --version would
  // have nothing to select.
  const bool on_registry = verb == "list" || verb == "add" || verb == "select" || verb == "remove";
  const std::string v(verb);
  if (on_registry && a.version) return usage_error(io, v + " 不接受 --version"), false;
  if (a.merchant && verb != "add-npc") return usage_error(io, "只有 add-npc 接受 --merchant"), false;
  if ((a.report || a.repair) && verb != "scan") return usage_error(io, "只有 scan 接受 --report 和 --repair"), false;
  if ((a.apply || a.only) && verb != "optimize") return usage_error(io, "只有 optimize 接受 --apply 和 --only"), false;
  // rescan takes the version's name as a word or through --version.
  if (verb == "rescan" && a.pos.size() == 1 && !a.version) {
    a.version = a.pos[0];
    a.pos.clear();
  }
  // The count is checked after the rescan step: rescan A has moved A into version, leaving 0
  // words, which fits its limits of 0 and 0. rescan A --version B keeps its word and is refused.
  if (a.pos.size() < lo || a.pos.size() > hi) return usage_error(io, wrong), false;
  return true;
}

// A verb on the registry itself.
template <class Work>
Status on_registry(std::string_view verb, const std::vector<std::string>& args, size_t words, const char* wrong, Io& io,
                   Work work) {
  Args a;
  // words serves as both the lower and the upper limit. The registry is opened only once the
  // command line is accepted.
  if (!prepare(verb, args, words, words, wrong, io, a)) return Status::Usage;
  VersionManager reg;
  report_unreadable(reg, io.err);
  return work(reg, a);
}

// No words that must be numbers.
std::string no_numbers(const Args&) { return {}; }

// A verb on one version: the one named by --version, or the current one.
// `numbers` names a word that is not a whole number where one is needed.
template <class Work>
Status on_version(std::string_view verb, const std::vector<std::string>& args, size_t lo, size_t hi, const char* wrong,
                  Io& io, Work work, std::string (*numbers)(const Args&) = no_numbers) {
  Args a;
  if (!prepare(verb, args, lo, hi, wrong, io, a)) return Status::Usage;
  // numbers runs after prepare, so it may index the required words without a size check, and
  // before the registry is opened, so a bad word changes nothing.
  if (std::string why = numbers(a); !why.empty()) return usage_error(io, why);
  VersionManager reg;
  report_unreadable(reg, io.err);
  // rec is null when the name is unknown or when no version is current; the two cases get
  // different messages.
  const VersionRecord* rec = a.version ? reg.find(*a.version) : reg.get_current();
  if (!rec) {
    if (a.version) {
      io.err << "未找到版本：" << *a.version << "\n";
    } else {
      io.err << "请先导入并选中一个版本\n";
    }
    return Status::Failed;
  }
  return work(reg, *rec, a);
}

// Tests only whether the text is a whole number. The text itself is passed on unchanged by the
// verbs, so a map number 0121 stays 0121.
bool whole(const std::string& text) { return read_whole(text).has_value(); }

// The i-th word of add-npc, or its default.
std::string npc_word(const Args& a, size_t i, const char* fallback) {
  return a.pos.size() > i ? a.pos[i] : std::string(fallback);
}

// The first column holds a space when the version is not the current one, so the columns after it
// do not shift.
Status cmd_list(const std::vector<std::string>& args, Io& io) {
  return on_registry("list", args, 0, "list 不需要参数", io, [&](VersionManager& reg, const Args&) {
    for (const auto& v : reg.versions()) {
      io.out << (v.name == reg.current_name() ? "*" : " ") << "\t" << v.name << "\t" << v.engine << "\t" << shown_path(v.path)
             << "\n";
    }
    return Status::Done;
  });
}

Status cmd_add(const std::vector<std::string>& args, Io& io) {
  return on_registry("add", args, 1, "add 需要且只需要一个版本目录", io, [&](VersionManager& reg, const Args& a) {
    AddVersionResult r = reg.add_version(a.pos[0]);
    if (!r.ok) return show(r, io.out, io.err);
    // The import summary is printed even if the list could not be saved; the exit status carries
    // that failure.
    const bool saved = report_save(reg, io.err);
    io.out << r.message << "\n" << join_lines(import_summary_lines(*r.record, false)) << "\n";
    return saved ? Status::Done : Status::Failed;
  });
}

Status cmd_select(const std::vector<std::string>& args, Io& io) {
  return on_registry("select", args, 1, "select 需要且只需要一个版本名称", io, [&](VersionManager& reg, const Args& a) {
    if (!reg.set_current(a.pos[0])) {
      io.err << "未找到版本：" << a.pos[0] << "\n";
      return Status::Failed;
    }
    const bool saved = report_save(reg, io.err);
    io.out << "已切换到版本「" << a.pos[0] << "」\n";
    return saved ? Status::Done : Status::Failed;
  });
}

Status cmd_remove(const std::vector<std::string>& args, Io& io) {
  return on_registry("remove", args, 1, "remove 需要且只需要一个版本名称", io, [&](VersionManager& reg, const Args& a) {
    // Asking for a version that is not there counts as done, so repeating a remove gives the same
    // exit status.
    if (!reg.find(a.pos[0])) {
      // Nothing to remove: the list stays as it is.
      io.err << "未找到版本：" << a.pos[0] << "，清单未改动\n";
      return Status::Done;
    }
    Result r = reg.remove_version(a.pos[0]);
    if (!r.ok) return show(r, io.out, io.err);
    const bool saved = report_save(reg, io.err);
    show(r, io.out, io.err);
    return saved ? Status::Done : Status::Failed;
  });
}

Status cmd_rescan(const std::vector<std::string>& args, Io& io) {
  return on_version("rescan", args, 0, 0, "rescan 最多需要一个版本名称", io,
                    [&](VersionManager& reg, const VersionRecord& rec, const Args&) {
                      Result r = reg.rescan(rec.name);
                      if (!r.ok) return show(r, io.out, io.err);
                      const bool saved = report_save(reg, io.err);
                      show(r, io.out, io.err);
                      return saved ? Status::Done : Status::Failed;
                    });
}

Status cmd_info(const std::vector<std::string>& args, Io& io) {
  return on_version("info", args, 0, 0, "info 不需要参数", io, [&](VersionManager&, const VersionRecord& rec, const Args&) {
    io.out << join_lines(version_info_lines(&rec)) << "\n";
    return Status::Done;
  });
}

Status cmd_ports(const std::vector<std::string>& args, Io& io) {
  return on_version("ports", args, 0, 0, "ports 不需要参数", io, [&](VersionManager&, const VersionRecord& rec, const Args&) {
    // A key found in several sections gives several rows; the section in the last column is what
    // set-port takes to tell them apart.
    for (const auto& p : VersionManager::read_ports(rec)) {
      io.out << p.key << "\t" << p.line << "\t" << p.value << "\t" << p.section << "\n";
    }
    return Status::Done;
  });
}

// The last lambda checks only that VALUE is a whole number. The key and the range of the value are
// not looked at here; the Result of write_port is shown as it comes.
Status cmd_set_port(const std::vector<std::string>& args, Io& io) {
  return on_version("set-port", args, 2, 2, "set-port 需要 [节/]KEY 和 VALUE", io,
                    [&](VersionManager&, const VersionRecord& rec, const Args& a) {
                      return show(VersionManager::write_port(rec, a.pos[0], a.pos[1]), io.out, io.err);
                    },
                    [](const Args& a) { return whole(a.pos[1]) ? std::string() : a.pos[0] + " 的值必须是数字"; });
}

// ID must be a whole number but is handed on as typed. PARAMS left out is passed as an empty
// string.
Status cmd_add_map(const std::vector<std::string>& args, Io& io) {
  return on_version("add-map", args, 2, 3, "add-map 需要 ID、NAME，可选 PARAMS", io,
                    [&](VersionManager&, const VersionRecord& rec, const Args& a) {
                      return show(VersionManager::add_map(rec, a.pos[0], a.pos[1], a.pos.size() > 2 ? a.pos[2] : ""),
                                  io.out, io.err);
                    },
                    [](const Args& a) { return whole(a.pos[0]) ? std::string() : "地图编号必须是整数：" + a.pos[0]; });
}

Status cmd_add_npc(const std::vector<std::string>& args, Io& io) {
  return on_version(
      "add-npc", args, 4, 7, "add-npc 需要 NAME、MAP、X、Y，可选 SCRIPT、RANGE、DIR", io,
      [&](VersionManager&, const VersionRecord& rec, const Args& a) {
        // SCRIPT left out is passed empty, RANGE and DIR as 0. The braces fill the fields by
        // position, so this list must follow the order of add_npc's parameter type.
        return show(VersionManager::add_npc(rec, {a.pos[0], a.pos[1], a.pos[2], a.pos[3], npc_word(a, 4, ""),
                                                  npc_word(a, 5, "0"), npc_word(a, 6, "0"), a.merchant}),
                    io.out, io.err);
      },
      [](const Args& a) {
        // The indices are MAP, X, Y, RANGE and DIR; 0 and 4 are NAME and SCRIPT, which need not be
        // numbers. A word left out reads as 0 and passes, so 4 words are enough.
        for (size_t i : {1, 2, 3, 5, 6}) {
          if (!whole(npc_word(a, i, "0"))) return std::string("地图、坐标、范围、朝向必须是数字");
        }
        return std::string();
      });
}

Status cmd_scan(const std::vector<std::string>& args, Io& io) {
  return on_version("scan", args, 0, 0, "scan 不需要参数", io,
                    [&](VersionManager&, const VersionRecord& rec, const Args& a) { return run_scan(rec, a, io); });
}

Status cmd_optimize(const std::vector<std::string>& args, Io& io) {
  return on_version("optimize", args, 0, 0, "optimize 不需要参数（项目键写在 --only 后面）", io,
                    [&](VersionManager&, const VersionRecord& rec, const Args& a) { return run_optimize(rec, a, io); });
}

}  // namespace

// The table and the group are built once, on the first call. The name in each row is repeated in
// its handler's call to on_registry or on_version, where prepare compares it, so a renamed verb
// must change in both places.
const Group& versions_group() {
  const auto& h = help_texts();
  static const Verb verbs[] = {
      {"list", "list", "列出已导入的版本：当前版本标 *，之后是名称、引擎、路径（以制表符分隔）", cmd_list, h.at("list")},
      {"add", "add PATH", "导入版本根目录（含 Mir200 的目录）；名称已被占用时加 _2、_3 …", cmd_add, h.at("add")},
      {"select", "select NAME", "切换当前版本", cmd_select, h.at("select")},
      {"remove", "remove NAME", "从清单中移除版本（不删除版本文件）", cmd_remove, h.at("remove")},
      {"rescan", "rescan [NAME]", "重新扫描版本的配置、地图、NPC、商人文件", cmd_rescan, h.at("rescan")},
      {"info", "info", "显示版本信息（与版本工具窗口的信息栏相同）", cmd_info, h.at("info")},
      {"ports", "ports", "列出配置文件中的端口项：键、行序号（从 0 起）、值、节（以制表符分隔）", cmd_ports, h.at("ports")},
      {"set-port", "set-port [节/]KEY VALUE", "把一行端口项改为 VALUE（1–65535）：节/键，或只在一行出现的键", cmd_set_port,
       h.at("set-port")},
      {"add-map", "add-map ID NAME [PARAMS]", "在 MapInfo.txt 末尾写入地图：ID NAME [PARAMS]", cmd_add_map,
       h.at("add-map")},
      {"add-npc", "add-npc NAME MAP X Y [SCRIPT [RANGE [DIR]]] [--merchant]",
       "在 Npcs.txt（加 --merchant 时为 Merchant.txt）末尾写入NPC", cmd_add_npc, h.at("add-npc")},
      {"scan", "scan [--report FILE] [--repair]", "漏洞扫描：输出 文件:行号: 级别: 说明；--repair 修复可修复的行",
       cmd_scan, h.at("scan")},
      {"optimize", "optimize [--apply] [--only KEY...]",
       "版本优化：列出将要修改的行 文件:行号: 项目: 原值 -> 新值；--apply 写入", cmd_optimize, h.at("optimize")},
  };
  static const Group group{
      "versions",
      "versions <命令> ...",
      "服务端版本：导入、切换、端口、地图、NPC（{verbs}）",
      "<命令> [参数] [--version 名称]",
      "",
      "命令：",
      32,
      "除 list、add、select、remove 外，命令作用于当前版本，或 --version 指定的版本。\n"
      "修改版本文件时只改动相关的那一行或在末尾追加一行，其余内容、换行符和编码保持不变，修改前备份为 .bak。\n"
      "版本清单保存在程序目录（或 LANZHOU_HOME）下的 versions.json。\n",
      verbs};
  return group;
}

// The verbs here use only the output streams of the Io; std::cin merely fills its place and the
// operator's name stays empty.
int run_versions(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Io io{std::cin, out, err, {}, {}};
  return dispatch(versions_group(), args, io);
}

}  // namespace lzk
