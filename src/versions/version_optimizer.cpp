/*
 * Looks up server settings in the configuration files under a root folder, compares them with a
 * fixed table of suggestions and rewrites chosen lines. A scan only produces report lines; a plan
 * uses the same search to record possible line changes; a run writes the ticked changes of a plan,
 * keeping backups. The plan must stay alive and unmodified during the run, which holds pointers to
 * its changes. Plans refer to items by their index in the shared constant table. The run works
 * file by file and then reports item by item.
 */
#include "versions/version_optimizer.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <optional>

#include "base/line_editor.h"
#include "base/platform.h"
#include "base/text_format.h"
#include "base/text_io.h"
#include "base/tree_path.h"
#include "base/unicode_text.h"
#include "versions/version_scanner.h"

namespace lzk {
namespace fs = std::filesystem;

namespace {


// The fields are category, key, display name, keywords, suggested value, automatic flag and
// description. Ticks are matched on the key, so two entries must not share one. The first keyword
// is printed when the operator is told to add a setting by hand, so it should be a name that can
// stand in the file. With a value of 0 the scan compares nothing. Entry order sets the order of
// categories, reports and planned changes.
const std::vector<OptItem> ITEMS = {
    {"网关优化", "max_connect", "最大连接数", {"MaxConnect", "MaxConnection", "最大连接数", "连接数"}, 2000, true,
     "提高网关最大连接数，支持更多玩家同时在线，建议2000以上"},
    {"网关优化", "timeout", "连接超时时间", {"Timeout", "ConnectTimeout", "超时", "连接超时"}, 30, true,
     "设置合理的连接超时时间，避免正常玩家被误踢，建议30秒"},
    {"网关优化", "heartbeat", "心跳包间隔", {"HeartBeat", "心跳", "KeepAlive", "保活"}, 30, true,
     "设置心跳包间隔，保持连接稳定，防止网络波动导致掉线，建议30秒"},
    {"网关优化", "send_buffer", "发送缓冲区", {"SendBuffer", "发送缓冲", "SocketSendBuffer"}, 65536, true,
     "增大发送缓冲区，提高数据传输效率，减少套接字发送失败，建议65536"},
    {"网关优化", "recv_buffer", "接收缓冲区", {"RecvBuffer", "接收缓冲", "SocketRecvBuffer"}, 65536, true,
     "增大接收缓冲区，提高数据接收效率，建议65536"},
    {"网关优化", "max_packet", "最大数据包", {"MaxPacket", "最大包", "PacketSize"}, 65536, true,
     "设置最大数据包大小，支持大数据包传输，建议65536"},
    {"网关优化", "message_queue", "消息队列大小", {"MessageQueueSize", "消息队列", "MsgQueue"}, 10000, true,
     "增大消息队列大小，防止消息队列溢出导致掉线，建议10000以上"},
    {"网关优化", "qps_limit", "QPS限流", {"QPSLimit", "限流", "RateLimit"}, 1000, true,
     "设置QPS限流策略，防止CC攻击，建议根据服务器性能调整"},
    {"掉线修复", "auto_reconnect", "断线自动重连", {"Reconnect", "断线重连", "AutoReconnect", "自动重连"}, 1, true,
     "开启断线自动重连，玩家掉线后自动重连，减少玩家流失"},
    {"掉线修复", "reconnect_count", "重连次数", {"ReconnectCount", "重连次数", "MaxReconnect"}, 5, true,
     "设置最大重连次数，给玩家足够重连机会，建议5次"},
    {"掉线修复", "reconnect_interval", "重连间隔", {"ReconnectInterval", "重连间隔"}, 5, true,
     "设置重连间隔时间，避免频繁重连，建议5秒"},
    {"掉线修复", "offline_protect", "掉线保护", {"DisconnectProtect", "掉线保护", "OfflineProtect"}, 1, true,
     "开启掉线保护，玩家掉线后角色保留一段时间，防止被怪打死"},
    {"掉线修复", "protect_time", "保护时间", {"ProtectTime", "保护时间", "OfflineTime"}, 300, true,
     "设置掉线保护时间，给玩家足够重连时间，建议300秒（5分钟）"},
    {"掉线修复", "ping_limit", "踢人延迟阈值", {"KickThreshold", "踢人阈值", "PingLimit", "延迟限制"}, 5000, true,
     "设置踢人延迟阈值，避免网络波动被误踢，建议5000ms以上"},
    {"卡顿优化", "monster_density", "怪物密度检查", {"MonGen", "怪物刷新", "刷怪"}, 0, false,
     "检查怪物刷新密度，高密度刷新点（>50只）会导致卡顿，建议减少"},
    {"卡顿优化", "npc_count", "NPC数量检查", {"Npcs", "NPC", "商人"}, 0, false,
     "检查NPC数量，过多NPC会增加服务器负载，建议精简不必要的NPC"},
    {"卡顿优化", "script_size", "大脚本检查", {"MapQuest_def", "QuestDiary", "脚本"}, 0, false,
     "检查大脚本文件（>100KB），大脚本加载慢，建议拆分"},
    {"卡顿优化", "robot_interval", "机器人脚本间隔", {"AutoRunRobot", "RobotManage", "机器人"}, 5, true,
     "检查机器人脚本执行间隔，1秒一执行会导致严重卡顿，建议改为5-10秒"},
    {"卡顿优化", "same_screen", "同屏人数限制", {"SameScreen", "同屏人数", "显示人数"}, 100, true,
     "设置同屏显示人数上限，减少渲染压力，建议100人"},
    {"内存优化", "cache_size", "缓存大小", {"CacheSize", "缓存大小", "Cache"}, 1024, true,
     "增大缓存大小，提高缓存命中率，减少磁盘IO，建议1024MB以上"},
    {"内存优化", "object_pool", "对象池大小", {"ObjectPool", "对象池", "PoolSize"}, 5000, true,
     "增大对象池大小，减少对象创建销毁开销，建议5000以上"},
    {"内存优化", "max_cache_obj", "最大缓存对象", {"MaxCacheObject", "最大缓存", "MaxCache"}, 10000, true,
     "设置最大缓存对象数，提高缓存命中率，建议10000以上"},
    {"内存优化", "mem_release", "内存释放间隔", {"MemoryRelease", "内存释放", "ReleaseInterval"}, 60, true,
     "设置内存释放间隔，定期释放无用内存，建议60秒"},
    {"内存优化", "auto_restart", "定期重启建议", {"AutoRestart", "自动重启", "重启"}, 0, false,
     "建议每周重启一次服务器，释放内存资源，保持服务器稳定"},
    {"数据库优化", "async_db", "异步数据库模式", {"AsyncDB", "异步数据库", "异步模式"}, 1, true,
     "启用异步数据库模式，提升数据库操作效率，减少主线程阻塞"},
    {"数据库优化", "db_cache", "数据库缓存", {"DBCache", "数据库缓存", "DBBuffer"}, 512, true,
     "增大数据库缓存，减少数据库查询次数，建议512MB以上"},
    {"数据库优化", "db_pool", "数据库连接池", {"DBPool", "连接池", "ConnectionPool"}, 20, true,
     "设置数据库连接池大小，提高并发数据库操作效率，建议20"},
    {"数据库优化", "db_cleanup", "定期清理数据", {"DBCleanup", "数据清理", "清理日志"}, 0, false,
     "建议定期清理无用的历史数据和日志，减少数据库体积，提高查询效率"},
    {"日志优化", "log_level", "日志级别", {"LogLevel", "日志级别", "LogMode"}, 2, true,
     "设置日志级别，仅保留ERROR级别，减少日志写入开销，建议2（ERROR）"},
    {"日志优化", "log_size", "日志大小限制", {"LogSize", "日志大小", "MaxLogSize"}, 10, true,
     "设置单个日志文件大小限制，防止日志文件过大，建议10MB"},
    {"日志优化", "log_cleanup", "日志定期清理", {"LogCleanup", "日志清理", "清理日志"}, 0, false,
     "建议每周清理日志文件，释放存储空间，保持服务器整洁"},
    {"日志优化", "disable_debug", "关闭调试日志", {"DebugLog", "调试日志", "DebugMode"}, 0, true,
     "关闭调试日志，减少不必要的日志写入，提高服务器性能"},
    {"安全优化", "anti_ddos", "抗DDoS/CC", {"AntiDDoS", "抗攻击", "防CC", "AntiCC"}, 1, true,
     "启用抗DDoS/CC攻击模块，保护服务器稳定运行"},
    {"安全优化", "firewall", "防火墙配置", {"Firewall", "防火墙", "安全组"}, 0, false,
     "建议配置防火墙/安全组，只开放必要端口，防止非法访问"},
    {"安全优化", "ip_blacklist", "IP黑名单", {"IPBlacklist", "IP黑名单", "黑名单"}, 0, false,
     "建议配置IP黑名单，封禁攻击IP和外挂IP"},
    {"备份优化", "auto_backup", "自动备份", {"AutoBackup", "自动备份", "备份"}, 1, true,
     "开启自动备份，定期备份数据库和配置文件，防止数据丢失"},
    {"备份优化", "backup_interval", "备份间隔", {"BackupInterval", "备份间隔"}, 24, true,
     "设置自动备份间隔，建议24小时（每天备份一次）"},
    {"备份优化", "backup_keep", "备份保留数量", {"BackupKeep", "保留备份", "备份数量"}, 7, true,
     "设置备份保留数量，建议保留7天备份，节省存储空间"},
};

// One configuration file as read: its lines as text and bytes.
struct ConfFile {
  fs::path path;
  // text[i] and raw[i] are the same line: text is searched and shown, raw lets a line be rewritten
  // without re-encoding its key.
  std::vector<std::string> text, raw;
};

std::vector<ConfFile> load_conf(const fs::path& root) {
  std::vector<ConfFile> out;
  for (const auto& p : optimizer_config_files(root)) {
    LineEditor ed;
    if (!ed.open(p).ok) continue;  // an unreadable file is passed over
    ConfFile c;
    c.path = p;
    for (size_t i = 0; i < ed.line_count(); ++i) {
      c.text.push_back(ed.line_text(i));
      c.raw.emplace_back(ed.line_bytes(i));
    }
    out.push_back(std::move(c));
  }
  return out;
}

// The file index counts in the vector given to find_lines, so a hit means nothing for another
// load. The line is zero-based; reports and plans add 1.
struct Hit {
  size_t file = 0, line = 0;  // indices
};

// Removes spaces and tabs only and leaves other bytes alone, so it can work on undecoded text. The
// result is a view into the argument and must not outlive it.
std::string_view blank_trim(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
  return s.substr(a, b - a);
}

// The line an item would take as first found (any line with "=" holding a
// keyword), and the first line whose key is one of the keywords.
struct ItemLines {
  std::optional<Hit> first, exact;
};

// Goes through files and lines in order, with both sides in lower case. For auto_backup, "备份间隔=12"
// holds the keyword "备份" but has another key, so it is only first; a later "AutoBackup=0" becomes
// exact. If the earliest match has an exact key, both fields hold the same position.
ItemLines find_lines(const OptItem& item, const std::vector<ConfFile>& files) {
  ItemLines out;
  std::vector<std::string> kws;
  for (const char* k : item.keywords) kws.push_back(unicode_lower(k));
  for (size_t f = 0; f < files.size(); ++f) {
    for (size_t i = 0; i < files[f].text.size(); ++i) {
      const std::string& line = files[f].text[i];
      size_t eq = line.find('=');
      if (eq == std::string::npos) continue;
      const std::string low = unicode_lower(line);
      bool any = false;
      // The whole line is searched, including the value and any remark behind it, so a match here
      // does not yet say what the key is.
      for (const auto& k : kws) any = any || low.find(k) != std::string::npos;
      if (!any) continue;
      // The loop goes on after this, because a line with an exact key may still follow, even in a
      // later file.
      if (!out.first) out.first = Hit{f, i};
      const std::string key = unicode_lower(std::string(trim(std::string_view(line).substr(0, eq))));
      if (std::find(kws.begin(), kws.end(), key) != kws.end()) {
        out.exact = Hit{f, i};
        // Further lines with the same key, in other sections or files, are neither reported nor
        // planned.
        return out;
      }
    }
  }
  return out;
}

// All digits after the first "=", leading zeros dropped ("0" when none).
std::string current_value(std::string_view line) {
  size_t eq = line.find('=');
  std::string d;
  if (eq != std::string_view::npos) {
    for (char c : line.substr(eq + 1)) {
      // Only zeros in front are dropped: "=0300" gives "300", while "=0" leaves nothing and falls
      // back to "0" below. less_than relies on this form.
      if (c >= '0' && c <= '9' && !(d.empty() && c == '0')) d.push_back(c);
    }
  }
  return d.empty() ? "0" : d;
}

// Compares decimal text, so a digit run too long for int64_t cannot overflow. Without leading
// zeros the shorter number is the smaller: "900" is below 2000 by length. At equal length
// character order equals numeric order, so "2500" is not below 2000. The value must not be
// negative, as its minus sign would count as a digit.
bool less_than(const std::string& digits, int64_t value) {
  const std::string v = std::to_string(value);
  if (digits.size() != v.size()) return digits.size() < v.size();
  return digits < v;
}

std::string base_name(const fs::path& p) { return platform::path_to_utf8(p.filename()); }

}  // namespace

// The table is built during static initialization, so code that runs before main in another source
// file must not call this.
const std::vector<OptItem>& opt_items() { return ITEMS; }

std::vector<std::string> opt_categories() {
  std::vector<std::string> out;
  for (const auto& it : ITEMS) {
    // The linear search keeps the categories in table order, which a set would sort away.
    if (std::find(out.begin(), out.end(), it.category) == out.end()) out.emplace_back(it.category);
  }
  return out;
}

std::set<std::string> default_ticks() {
  std::set<std::string> out;
  for (const auto& it : ITEMS) {
    if (it.automatic) out.insert(it.key);
  }
  return out;
}

// A file needs both a listed ending and a listed word in its own name; folder names do not count.
// "!Setup.txt" passes through ".txt" and "setup", while "Notes.txt" has no such word.
std::vector<fs::path> optimizer_config_files(const fs::path& root) {
  std::vector<fs::path> out;
  std::error_code ec;
  // With the error code overload, a root that is missing or cannot be examined gives an empty list
  // instead of an exception.
  if (root.empty() || !fs::is_directory(root, ec)) return out;
  static const char* const words[] = {"mir200", "config", "setup", "gate", "server", "db", "login", "run"};
  for (const auto& p : walk_files_sorted(root)) {
    const std::string low = ascii_lower(platform::path_to_utf8(p.filename()));
    auto ends = [&](std::string_view t) { return low.size() >= t.size() && low.compare(low.size() - t.size(), t.size(), t) == 0; };
    if (!(ends(".ini") || ends(".cfg") || ends(".conf") || ends(".txt"))) continue;
    bool word = false;
    for (const char* w : words) word = word || low.find(w) != std::string::npos;
    if (!word) continue;
    out.push_back(p);
    // The limit counts accepted files, not files walked. Candidates later in the sorted order are
    // then neither scanned nor changed.
    if (out.size() >= OPT_MAX_FILES) break;
  }
  return out;
}

// The problems counter takes values below the suggestion and the robot script; issues takes those
// plus settings not found. Whatever raises problems must raise issues too, or the subtraction in
// the summary goes wrong.
OptScan optimizer_scan(const fs::path& root, const std::set<std::string>& ticked) {
  OptScan s;
  auto& L = s.lines;
  L.push_back("");
  L.push_back("【🔍 扫描当前配置】");
  L.push_back(std::string(50, '-'));
  const auto files = load_conf(root);
  // This walks the tree again and counts candidates, so files that load_conf could not open are
  // included.
  L.push_back(format_text("扫描到 %zu 个配置文件", optimizer_config_files(root).size()));
  for (const auto& item : ITEMS) {
    if (!ticked.count(item.key)) continue;
    ++s.examined;
    L.push_back("");
    L.push_back(format_text("检查：%s", item.name));
    ItemLines hits = find_lines(item, files);
    // An exact key wins over a looser match that stands earlier, so the value judged is on the
    // line the plan ticks by default.
    std::optional<Hit> h = hits.exact ? hits.exact : hits.first;
    if (!h) {
      L.push_back("  ℹ️ 未找到相关配置项，建议手动添加");
      L.push_back(format_text("     说明：%s", item.description));
      // An advice item with value 0 is listed when nothing is found, but not counted.
      if (item.value != 0) ++s.issues;
      continue;
    }
    const ConfFile& cf = files[h->file];
    const std::string& line = cf.text[h->line];
    const int n = static_cast<int>(h->line + 1);
    if (item.value == 0) {
      L.push_back("  ✅ 配置正常");
      continue;
    }
    const std::string cur = current_value(line);
    // The suggestion acts as a minimum: for protect_time with 300, a line holding 120 is reported
    // and one holding 600 passes.
    if (less_than(cur, item.value)) {
      L.push_back(format_text("  ⚠️ %s 第%d行：当前值=%s，建议=%lld", base_name(cf.path).c_str(), n, cur.c_str(),
                      static_cast<long long>(item.value)));
      L.push_back(format_text("     说明：%s", item.description));
      ++s.problems;
      ++s.issues;
    } else {
      L.push_back(format_text("  ✅ %s 第%d行：当前值=%s，符合建议", base_name(cf.path).c_str(), n, cur.c_str()));
    }
    if (!hits.exact) {
      L.push_back(format_text("     注意：该行的键「%s」只是包含关键字，优化时默认不修改", std::string(trim(line.substr(0, line.find('=')))).c_str()));
    }
  }
  L.push_back("");
  L.push_back("【额外检查】");
  // This check runs whatever is ticked and does not raise examined, so a scan of no items can
  // still find one problem.
  TreePath robot = resolve_in_tree(root, "Mir200/Envir/Robot_def/AutoRunRobot.txt");
  std::error_code ec;
  if (robot.ok && robot.exists && fs::is_regular_file(robot.path, ec)) {
    try {
      const std::string text = read_text(robot.path).text;
      if (text.find("* 1 * * * *") != std::string::npos || text.find("1秒") != std::string::npos) {
        L.push_back("  ⚠️ 发现1秒执行的机器人脚本，会导致严重卡顿！建议改为5-10秒");
        ++s.problems;
        ++s.issues;
      } else {
        L.push_back("  ✅ 机器人脚本执行间隔合理");
      }
    } catch (const FileError&) {
      // A read failure adds nothing.
    }
  } else {
    L.push_back("  ✅ 机器人脚本执行间隔合理");
  }
  L.push_back("");
  // One count of problems for the header and this summary: values below the
  // suggestion (and the robot) plus settings not found.
  const int missing = s.issues - s.problems;
  // Three low values and two settings not found give issues 5, problems 3 and missing 2.
  L.push_back(missing ? format_text("📊 扫描完成：检查 %d 项，发现 %d 个问题（%d 项低于建议值，%d 项未找到配置）", s.examined,
                                    s.issues, s.problems, missing)
                      : format_text("📊 扫描完成：检查 %d 项，发现 %d 个问题", s.examined, s.issues));
  return s;
}

// Writes nothing. plan.items also takes ticked items that cannot be written, so that the run can
// list them as manual work; a writable item adds none, one or two changes.
OptPlan plan_optimization(const fs::path& root, const std::set<std::string>& ticked) {
  OptPlan plan;
  plan.root = root;
  const auto files = load_conf(root);
  for (size_t k = 0; k < ITEMS.size(); ++k) {
    const OptItem& item = ITEMS[k];
    if (!ticked.count(item.key)) continue;
    plan.items.push_back(k);
    if (!item.writable()) continue;
    ItemLines hits = find_lines(item, files);
    // Builds each new line twice, as bytes to write and as text to show. Indentation and
    // everything after the "=" are given up: "  MaxConnect = 500 ; old" becomes "MaxConnect=2000".
    auto change = [&](const Hit& h, bool partial) {
      const ConfFile& cf = files[h.file];
      OptChange c;
      c.item = k;
      c.file = cf.path;
      c.line = static_cast<int>(h.line + 1);
      c.old_text = cf.text[h.line];
      c.old_raw = cf.raw[h.line];
      const std::string value = std::to_string(item.value);
      // The byte of "=" never occurs inside a multi-byte character of UTF-8 or GBK, so searching
      // the undecoded line finds a real equals sign.
      size_t eq = c.old_raw.find('=');
      c.new_raw = std::string(blank_trim(std::string_view(c.old_raw).substr(0, eq))) + "=" + value;
      c.new_text = std::string(trim(std::string_view(c.old_text).substr(0, c.old_text.find('=')))) + "=" + value;
      c.partial = partial;
      // A looser match may belong to another setting, so it waits for the operator's choice:
      // ticking "备份间隔=12" for auto_backup would turn it into "备份间隔=1".
      c.ticked = !partial;
      plan.changes.push_back(std::move(c));
    };
    // Comparing positions keeps a line from being listed twice when the first match is itself the
    // exact one.
    if (hits.first && (!hits.exact || hits.first->file != hits.exact->file || hits.first->line != hits.exact->line)) {
      change(*hits.first, true);
    }
    if (hits.exact) change(*hits.exact, false);
  }
  return plan;
}

// First writes the files and notes failures, then builds the report by looking up each change in
// those notes. A change is identified by its address in plan.changes, so the plan must not be
// copied or altered between the two passes.
OptRun run_optimization(const OptPlan& plan) {
  OptRun run;
  auto& L = run.lines;
  // Per file, the final bytes of each chosen line: a later item wins a line two share.
  std::map<fs::path, std::map<int, const OptChange*>> per_file;
  for (const auto& c : plan.changes) {
    if (c.ticked) per_file[c.file][c.line] = &c;
  }
  std::map<const OptChange*, std::string> failure;  // why a chosen change was not written
  // Taken once, so the dated copies of one run share a suffix.
  const std::string stamp = local_time_text("%Y%m%d_%H%M%S");
  for (const auto& [file, lines] : per_file) {
    const std::string name = base_name(file);
    // A file is saved with all its edits or not at all, so one cause fails every ticked change in
    // it; the other files still get their turn.
    auto fail_all = [&](const std::string& why) {
      for (const auto& c : plan.changes) {
        if (c.ticked && c.file == file) failure[&c] = why;
      }
    };
    LineEditor ed;
    Result r = ed.open(file);
    if (!r.ok) {
      fail_all(r.message);
      continue;
    }
    bool edit_failed = false;
    for (const auto& [n, c] : lines) {
      // Plan lines count from 1, the editor's from 0. After a refusal the edits already made to
      // this file are dropped with the unsaved editor.
      Result e = ed.replace_line_raw(static_cast<size_t>(n - 1), c->old_raw, c->new_raw);
      if (!e.ok) {
        fail_all(e.message);
        edit_failed = true;
        break;
      }
    }
    // The break above left only the line loop; this keeps a half-edited file from reaching the
    // backup and the save.
    if (edit_failed) continue;
    if (ed.modified()) {
      // The first .bak is never replaced: a run after it keeps its own dated copy.
      fs::path bak = file;
      bak += ".bak";
      std::error_code ec;
      // Only a backup that exists after a good save is reported as made.
      std::optional<fs::path> made;
      if (fs::exists(bak, ec)) {
        fs::path dated = bak;
        dated += platform::path_from_utf8("." + stamp);
        try {
          // A dated copy that already exists is left alone and not recorded as made, so a failed
          // save below cannot delete it.
          if (!fs::exists(dated, ec)) {
            // The copy must come before the save, while the file on disk still has its old
            // content. If copying fails, the file is not saved.
            copy_keep_mtime(file, dated);
            made = dated;
          }
        } catch (const FileError& e) {
          fail_all(std::string("无法备份：") + e.what());
          continue;
        }
        ed.backup_kept_by_caller();
      } else {
        // Nothing is copied here; the path is only noted, and it is reported after the save if the
        // file then exists.
        made = bak;
      }
      Result s = ed.save();
      if (!s.ok) {
        if (made && *made != bak) fs::remove(*made, ec);  // a copy of a file that stayed as it was
        fail_all(s.message);
        continue;
      }
      if (made && fs::exists(*made, ec)) run.backups.push_back(platform::path_to_utf8(*made));
    }
  }

  L.push_back("");
  L.push_back("【⚡ 开始优化选中项】");
  L.push_back(std::string(50, '='));
  // Each item raises exactly one of the succeeded, failed and manual counters.
  for (size_t k : plan.items) {
    const OptItem& item = ITEMS[k];
    L.push_back("");
    if (!item.writable()) {
      L.push_back(format_text("📝 [%s] %s - 需手动优化", item.category, item.name));
      L.push_back(format_text("   说明：%s", item.description));
      ++run.manual;
      continue;
    }
    L.push_back(format_text("🔧 [%s] 优化：%s", item.category, item.name));
    bool any_written = false, any_failed = false, any_listed = false;
    for (const auto& c : plan.changes) {
      if (c.item != k) continue;
      any_listed = true;
      const std::string name = base_name(c.file);
      if (!c.ticked) {
        L.push_back(format_text("  ⏭️ 未选：%s 第%d行 %s（保持不变）", name.c_str(), c.line, c.old_text.c_str()));
        continue;
      }
      auto f = failure.find(&c);
      if (f != failure.end()) {
        L.push_back(format_text("  ❌ 修改失败：%s - %s", name.c_str(), f->second.c_str()));
        any_failed = true;
      } else {
        L.push_back(format_text("  ✅ 已修改：%s 第%d行 → %lld", name.c_str(), c.line, static_cast<long long>(item.value)));
        any_written = true;
      }
    }
    // One written line is enough: an item with one line written and another failed counts as
    // succeeded, though the failed line is still listed.
    if (any_written) {
      ++run.succeeded;
    } else if (any_failed) {
      ++run.failed;
    } else {
      // Tells an item with no matching line from one whose lines were all left unticked; both
      // count as manual.
      if (!any_listed) {
        L.push_back(format_text("  ℹ️ 未找到配置项，建议手动添加：%s=%lld", item.keywords.front(),
                        static_cast<long long>(item.value)));
      } else {
        L.push_back(format_text("  ℹ️ 没有选中要修改的行，建议手动确认：%s=%lld", item.keywords.front(),
                        static_cast<long long>(item.value)));
      }
      ++run.manual;
    }
  }
  L.push_back("");
  L.push_back(std::string(50, '='));
  L.push_back("【📊 优化完成总结】");
  L.push_back(format_text("  ✅ 自动优化成功：%d 项", run.succeeded));
  if (run.failed > 0) L.push_back(format_text("  ❌ 自动优化失败：%d 项", run.failed));
  L.push_back(format_text("  📝 需手动优化：%d 项", run.manual));
  L.push_back("");
  L.push_back("⚠️ 重要：优化完成后请重启游戏服务端使配置生效！");
  if (run.backups.empty()) {
    L.push_back("💡 本次没有修改任何文件，未生成备份");
  } else {
    L.push_back("💡 建议：优化前已自动备份原配置文件（.bak），如有问题可恢复");
    for (const auto& b : run.backups) L.push_back("   备份：" + b);
  }
  return run;
}

// The two counts come from the table, so the text stays right when entries are added.
std::vector<std::string> optimizer_intro(const std::string& name, const std::string& path) {
  return {"版本优化器已就绪",
          "当前版本：" + name,
          "版本路径：" + path,
          std::string(60, '='),
          format_text("共 %zu 项真实有效优化，分为 %zu 个分类", ITEMS.size(), opt_categories().size()),
          "使用方法：",
          "  1. 在左侧勾选要优化的项目（默认全选可自动修复项）",
          "  2. 点击「扫描当前配置」查看当前配置状态",
          "  3. 点击「开始优化选中项」执行优化",
          "  4. 优化后重启游戏服务端生效",
          ""};
}

std::string optimizer_report(const std::string& name, const std::string& path, const std::string& when,
                             const std::string& result_text) {
  const std::string rule(60, '=');
  // The line break is added only when the result text lacks one, so the report ends with one
  // without gaining a blank line.
  return rule + "\n  版本优化报告\n" + rule + "\n版本：" + name + "\n路径：" + path + "\n时间：" + when + "\n" + rule +
         "\n\n" + result_text + (result_text.ends_with("\n") ? "" : "\n");
}

}  // namespace lzk
