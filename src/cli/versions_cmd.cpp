#include "cli/versions_cmd.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <ostream>

#include "shell/settings.h"
#include "base/text_io.h"
#include "versions/version_info.h"
#include "versions/version_manager.h"
#include "versions/version_optimizer.h"
#include "versions/version_scanner.h"

namespace lzk {
namespace {

constexpr int kOk = 0;
constexpr int kRefused = 1;
constexpr int kUsage = 2;

const char* const kUsageText =
    "用法：lanzhoukit versions <命令> [参数] [--version 名称]\n"
    "\n"
    "命令：\n"
    "  list                          列出已导入的版本：当前版本标 *，之后是名称、引擎、路径（以制表符分隔）\n"
    "  add PATH                      导入版本根目录（含 Mir200 的目录）；名称已被占用时加 _2、_3 …\n"
    "  select NAME                   切换当前版本\n"
    "  remove NAME                   从清单中移除版本（不删除版本文件）\n"
    "  rescan [NAME]                 重新扫描版本的配置、地图、NPC、商人文件\n"
    "  info                          显示版本信息（与版本工具窗口的信息栏相同）\n"
    "  ports                         列出配置文件中的端口项：键、行序号（从 0 起）、值（以制表符分隔）\n"
    "  set-port KEY VALUE            把端口项 KEY 的每一处都改为 VALUE（1–65535）\n"
    "  add-map ID NAME [PARAMS]      在 MapInfo.txt 末尾写入地图：ID NAME [PARAMS]\n"
    "  add-npc NAME MAP X Y [SCRIPT [RANGE [DIR]]] [--merchant]\n"
    "                                在 Npcs.txt（加 --merchant 时为 Merchant.txt）末尾写入NPC\n"
    "  scan [--report FILE] [--repair]\n"
    "                                漏洞扫描：输出 文件:行号: 级别: 说明；--repair 修复可修复的行\n"
    "  optimize [--apply] [--only KEY...]\n"
    "                                版本优化：列出将要修改的行 文件:行号: 项目: 原值 -> 新值；--apply 写入\n"
    "\n"
    "除 list、add、select、remove 外，命令作用于当前版本，或 --version 指定的版本。\n"
    "修改版本文件时只改动相关的那一行或在末尾追加一行，其余内容、换行符和编码保持不变，修改前备份为 .bak。\n"
    "版本清单保存在程序目录（或 LANZHOU_HOME）下的 versions.json。\n"
    "每个命令都可加 --help 查看说明。\n"
    "退出码：0 成功；1 操作被拒绝或失败（scan：仍有严重或高危问题）；2 用法错误或版本目录无法读取。\n";

const std::map<std::string, std::string>& verb_help() {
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
       "每个端口项一行：键、行序号（从 0 起）、值，以制表符分隔；同一个键出现几次就有几行。\n"},
      {"set-port",
       "用法：lanzhoukit versions set-port KEY VALUE [--version NAME]\n"
       "把配置文件中 KEY = 数字 的每一处都改为 VALUE（1–65535 的整数），只改动这些数字；修改前备份为 .bak。\n"
       "KEY 区分大小写，RunGatePort、GatePort1 等其他键不受影响。\n"},
      {"add-map",
       "用法：lanzhoukit versions add-map ID NAME [PARAMS] [--version NAME]\n"
       "在 MapInfo.txt 末尾写入一行：ID NAME，或 ID NAME [PARAMS]。ID 为整数，NAME 不能含空格；\n"
       "地图编号已存在（包括 [ID 名称] 形式的行）时拒绝写入。修改前备份为 .bak。\n"},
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
       "退出码：0 没有未修复的严重或高危问题；1 仍有严重或高危问题；2 用法错误或版本目录无法读取。\n"},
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

struct Args {
  std::vector<std::string> pos;
  std::optional<std::string> version;
  bool merchant = false;
  bool help = false;
  std::optional<std::string> report;
  bool repair = false;
  bool apply = false;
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
      if (keys.empty()) {
        error = "--only 后面需要至少一个项目键";
        return false;
      }
      if (!a.only) a.only.emplace();
      a.only->insert(a.only->end(), keys.begin(), keys.end());
    } else if (s == "--version") {
      if (i + 1 >= args.size()) {
        error = "--version 后面需要版本名称";
        return false;
      }
      a.version = args[++i];
    } else if (s.size() > 1 && s[0] == '-' && !(s[1] >= '0' && s[1] <= '9')) {
      error = "未知选项 " + s;
      return false;
    } else {
      a.pos.push_back(s);
    }
  }
  return true;
}

int usage_error(std::ostream& err, const std::string& verb, const std::string& msg) {
  err << "错误：" << msg << "\n\n";
  auto it = verb_help().find(verb);
  err << (it != verb_help().end() ? it->second : kUsageText);
  return kUsage;
}

// Tells the operator what became of an unreadable versions.json, or why the
// list could not be saved; false when it was not saved.
bool report_save(const VersionManager& reg, std::ostream& err) {
  const std::string note = reg.save_notice();
  if (!note.empty()) err << note << "\n";
  return reg.last_save().ok;
}

void report_unreadable(const VersionManager& reg, std::ostream& err) {
  if (reg.file_state() == JsonState::Unreadable) {
    err << "注意：" << reg.file().filename().string() << " 无法读取（" << reg.file_problem()
        << "），按空清单处理；下次保存前会把原文件改名保留。\n";
  }
}

int show(const Result& r, std::ostream& out, std::ostream& err) {
  if (r.ok) {
    if (!r.message.empty()) out << r.message << "\n";
    return kOk;
  }
  err << r.message << "\n";
  return kRefused;
}

// A path as the operator reads it: relative to the version folder.
std::string relative_to(const std::string& file, const std::filesystem::path& root) {
  std::filesystem::path rel = std::filesystem::path(file).lexically_relative(root);
  return rel.empty() ? file : rel.generic_string();
}

bool readable_root(const VersionRecord& rec, std::ostream& err) {
  std::error_code ec;
  if (rec.path.empty() || !std::filesystem::is_directory(rec.path, ec)) {
    err << "版本目录不存在或无法读取：" << rec.path << "\n";
    return false;
  }
  return true;
}

int run_scan(const VersionRecord& rec, const Args& a, std::ostream& out, std::ostream& err) {
  if (!readable_root(rec, err)) return kUsage;
  const DeployConfig deploy = load_deploy();
  ScanSettings settings{deploy.scan_gate_passwords, deploy.scan_gm_passwords, deploy.scan_db_passwords,
                        deploy.scan_new_password};
  for (const auto& note : scan_settings_notes(settings)) err << "注意：" << note << "\n";
  const std::filesystem::path root = rec.path;
  ScanOutcome o = scan_version(root, {true, true, true, true, true}, settings);
  if (a.repair) {
    std::vector<std::string> problems;
    const int n = repair_findings(o.findings, repairable_indices(o.findings), settings, problems);
    for (const auto& p : problems) err << "未修复：" << p << "\n";
    err << "已修复 " << n << " 个问题\n";
  }
  bool severe_left = false;
  for (const auto& f : o.findings) {
    out << relative_to(f.file, root) << ":" << f.line << ": " << f.severity << ": " << f.description
        << (f.repaired ? " [已修复]" : "") << "\n";
    if (!f.repaired && (f.severity == "严重" || f.severity == "高危")) severe_left = true;
  }
  err << scan_status_line(o) << "\n";
  if (a.report) {
    try {
      write_file_atomic(*a.report, scan_report(o.findings, rec.path, local_time_text("%Y-%m-%d %H:%M:%S"), settings));
      err << "扫描报告已导出到：" << *a.report << "\n";
    } catch (const FileError& e) {
      err << "导出报告失败：" << e.what() << "\n";
      return kRefused;
    }
  }
  return severe_left ? kRefused : kOk;
}

int run_optimize(const VersionRecord& rec, const Args& a, std::ostream& out, std::ostream& err) {
  if (!readable_root(rec, err)) return kUsage;
  std::set<std::string> ticked = default_ticks();
  if (a.only) {
    ticked.clear();
    for (const auto& k : *a.only) {
      auto it = std::find_if(opt_items().begin(), opt_items().end(), [&](const OptItem& i) { return k == i.key; });
      if (it == opt_items().end()) return usage_error(err, "optimize", "未知的项目键 " + k);
      ticked.insert(k);
    }
  }
  const std::filesystem::path root = rec.path;
  OptPlan plan = plan_optimization(root, ticked);
  for (const auto& c : plan.changes) {
    out << relative_to(c.file.string(), root) << ":" << c.line << ": " << opt_items()[c.item].key << ": " << c.old_text
        << " -> " << c.new_text << (c.ticked ? "" : " (未选)") << "\n";
  }
  if (!a.apply) return kOk;
  OptRun run = run_optimization(plan);
  for (const auto& line : run.lines) {
    if (line.find("❌") != std::string::npos) err << line << "\n";
  }
  for (const auto& b : run.backups) err << "备份：" << b << "\n";
  err << "自动优化成功 " << run.succeeded << " 项，失败 " << run.failed << " 项，需手动优化 " << run.manual << " 项\n";
  return run.failed ? kRefused : kOk;
}

}  // namespace

int run_versions(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) {
    err << kUsageText;
    return kUsage;
  }
  const std::string& verb = args[0];
  if (verb == "--help" || verb == "-h" || verb == "help") {
    out << kUsageText;
    return kOk;
  }
  if (!verb_help().count(verb)) {
    err << "错误：未知命令 " << verb << "\n\n" << kUsageText;
    return kUsage;
  }
  Args a;
  std::string error;
  if (!parse({args.begin() + 1, args.end()}, a, error)) return usage_error(err, verb, error);
  if (a.help) {
    out << verb_help().at(verb);
    return kOk;
  }
  const bool on_registry = verb == "list" || verb == "add" || verb == "select" || verb == "remove";
  if (on_registry && a.version) return usage_error(err, verb, verb + " 不接受 --version");
  if (a.merchant && verb != "add-npc") return usage_error(err, verb, "只有 add-npc 接受 --merchant");
  if ((a.report || a.repair) && verb != "scan") return usage_error(err, verb, "只有 scan 接受 --report 和 --repair");
  if ((a.apply || a.only) && verb != "optimize") return usage_error(err, verb, "只有 optimize 接受 --apply 和 --only");
  auto count_ok = [&](size_t lo, size_t hi) { return a.pos.size() >= lo && a.pos.size() <= hi; };

  VersionManager reg;
  report_unreadable(reg, err);

  if (verb == "list") {
    if (!count_ok(0, 0)) return usage_error(err, verb, "list 不需要参数");
    for (const auto& v : reg.versions()) {
      out << (v.name == reg.current_name() ? "*" : " ") << "\t" << v.name << "\t" << v.engine << "\t" << v.path << "\n";
    }
    return kOk;
  }
  if (verb == "add") {
    if (!count_ok(1, 1)) return usage_error(err, verb, "add 需要且只需要一个版本目录");
    AddVersionResult r = reg.add_version(a.pos[0]);
    if (!r.ok) return show(r, out, err);
    const bool saved = report_save(reg, err);
    out << r.message << "\n" << join_lines(import_summary_lines(*r.record, false)) << "\n";
    return saved ? kOk : kRefused;
  }
  if (verb == "select") {
    if (!count_ok(1, 1)) return usage_error(err, verb, "select 需要且只需要一个版本名称");
    if (!reg.set_current(a.pos[0])) {
      err << "未找到版本：" << a.pos[0] << "\n";
      return kRefused;
    }
    const bool saved = report_save(reg, err);
    out << "已切换到版本「" << a.pos[0] << "」\n";
    return saved ? kOk : kRefused;
  }
  if (verb == "remove") {
    if (!count_ok(1, 1)) return usage_error(err, verb, "remove 需要且只需要一个版本名称");
    Result r = reg.remove_version(a.pos[0]);
    if (!r.ok) return show(r, out, err);
    const bool saved = report_save(reg, err);
    show(r, out, err);
    return saved ? kOk : kRefused;
  }

  // The verbs on one version: the one named, or the current one.
  if (verb == "rescan" && a.pos.size() == 1 && !a.version) {
    a.version = a.pos[0];
    a.pos.clear();
  }
  static const std::map<std::string, std::tuple<size_t, size_t, const char*>> counts = {
      {"rescan", {0, 0, "rescan 最多需要一个版本名称"}},
      {"info", {0, 0, "info 不需要参数"}},
      {"ports", {0, 0, "ports 不需要参数"}},
      {"set-port", {2, 2, "set-port 需要 KEY 和 VALUE"}},
      {"add-map", {2, 3, "add-map 需要 ID、NAME，可选 PARAMS"}},
      {"add-npc", {4, 7, "add-npc 需要 NAME、MAP、X、Y，可选 SCRIPT、RANGE、DIR"}},
      {"scan", {0, 0, "scan 不需要参数"}},
      {"optimize", {0, 0, "optimize 不需要参数（项目键写在 --only 后面）"}},
  };
  const auto& [lo, hi, wrong] = counts.at(verb);
  if (!count_ok(lo, hi)) return usage_error(err, verb, wrong);
  const VersionRecord* rec = a.version ? reg.find(*a.version) : reg.get_current();
  if (!rec) {
    if (a.version) {
      err << "未找到版本：" << *a.version << "\n";
    } else {
      err << "请先导入并选中一个版本\n";
    }
    return (verb == "scan" || verb == "optimize") ? kUsage : kRefused;
  }
  if (verb == "scan") return run_scan(*rec, a, out, err);
  if (verb == "optimize") return run_optimize(*rec, a, out, err);

  if (verb == "rescan") {
    Result r = reg.rescan(rec->name);
    if (!r.ok) return show(r, out, err);
    const bool saved = report_save(reg, err);
    show(r, out, err);
    return saved ? kOk : kRefused;
  }
  if (verb == "info") {
    out << join_lines(version_info_lines(rec)) << "\n";
    return kOk;
  }
  if (verb == "ports") {
    for (const auto& p : VersionManager::read_ports(*rec)) out << p.key << "\t" << p.line << "\t" << p.value << "\n";
    return kOk;
  }
  if (verb == "set-port") {
    return show(VersionManager::write_port(*rec, a.pos[0], a.pos[1]), out, err);
  }
  if (verb == "add-map") {
    return show(VersionManager::add_map(*rec, a.pos[0], a.pos[1], a.pos.size() > 2 ? a.pos[2] : ""), out, err);
  }
  // add-npc
  auto arg = [&](size_t i, const char* fallback) { return a.pos.size() > i ? a.pos[i] : std::string(fallback); };
  return show(VersionManager::add_npc(
                  *rec, {a.pos[0], a.pos[1], a.pos[2], a.pos[3], arg(4, ""), arg(5, "0"), arg(6, "0"), a.merchant}),
              out, err);
}

}  // namespace lzk
