#include "cli/versions_cmd.h"

#include <map>
#include <optional>
#include <tuple>
#include <ostream>

#include "versions/version_info.h"
#include "versions/version_manager.h"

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
    "\n"
    "除 list、add、select、remove 外，命令作用于当前版本，或 --version 指定的版本。\n"
    "修改版本文件时只改动相关的那一行或在末尾追加一行，其余内容、换行符和编码保持不变，修改前备份为 .bak。\n"
    "版本清单保存在程序目录（或 LANZHOU_HOME）下的 versions.json。\n"
    "每个命令都可加 --help 查看说明。\n"
    "退出码：0 成功；1 操作被拒绝或失败；2 用法错误。\n";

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
  };
  return help;
}

struct Args {
  std::vector<std::string> pos;
  std::optional<std::string> version;
  bool merchant = false;
  bool help = false;
};

// Separates the options from the words; a negative number is a word.
bool parse(const std::vector<std::string>& args, Args& a, std::string& error) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& s = args[i];
    if (s == "--help" || s == "-h") {
      a.help = true;
    } else if (s == "--merchant") {
      a.merchant = true;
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
    return kRefused;
  }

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
  return show(VersionManager::add_npc(*rec, a.pos[0], a.pos[1], a.pos[2], a.pos[3], arg(4, ""), arg(5, "0"),
                                      arg(6, "0"), a.merchant),
              out, err);
}

}  // namespace lzk
