/*
 * Checks lists of game zones, keeps them in a JSON file and generates a folder of GBK text files
 * for running them. zone_problem holds the rules for one record; loading and saving apply them
 * through record_shape, and generating applies them through zones_problem. The text builders only
 * return UTF-8 strings with "\n" line ends and touch no disk; generate_zones runs the checks,
 * creates the folders and passes each text to write_gbk_crlf. Zones are numbered from 1 by their
 * place in the list, and zone_folder_name turns that number into the folder name used both on disk
 * and in the batch file.
 */
#include "zones/zone_list.h"

#include <nlohmann/json.hpp>

#include "base/platform.h"
#include "base/text_codec.h"
#include "base/text_io.h"
#include "base/tree_path.h"
#include "base/unicode_text.h"

namespace lzk {
namespace fs = std::filesystem;

namespace {

// Puts sep between items and not after the last one. An empty last item therefore leaves the text
// ending in sep: {"a", ""} with "\n" gives "a\n".
std::string join(const std::vector<std::string>& lines, const char* sep) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out += sep;
    out += lines[i];
  }
  return out;
}

// What a batch line or a folder name cannot carry.
constexpr std::string_view BATCH_SPECIAL = "&|\"%^<>!*?";

// The length and digit tests come before std::stol, which then can neither throw nor overflow: at
// most 99999 reaches it. "65535" passes, "65536" and "0" fail, and leading zeros are accepted, so
// "00080" counts as 80.
bool port_ok(const std::string& p) {
  if (p.empty() || p.size() > 5) return false;
  for (char c : p) {
    if (c < '0' || c > '9') return false;
  }
  const long v = std::stol(p);
  return v >= 1 && v <= 65535;
}

// The check handed to both read_json and write_json; an empty result means the document is
// acceptable. Five fields must be present as JSON strings, so a port written as the number 7000 is
// refused. An empty array passes, and status and players are not looked at. Positions in the
// messages count from 1.
std::string record_shape(const Json& doc) {
  if (!doc.is_array()) return "内容应为服务器列表（JSON 数组）";
  for (size_t i = 0; i < doc.size(); ++i) {
    const Json& z = doc[i];
    if (!z.is_object()) return "第" + std::to_string(i + 1) + "项不是服务器记录";
    ZoneRecord r;
    for (auto [key, field] : {std::pair{"name", &r.name}, {"game_port", &r.game_port}, {"db_port", &r.db_port},
                              {"login_port", &r.login_port}, {"map", &r.map}}) {
      auto it = z.find(key);
      if (it == z.end() || !it->is_string()) {
        return "第" + std::to_string(i + 1) + "项缺少文本字段 " + key;
      }
      *field = it->get<std::string>();
    }
    std::string why = zone_problem(r);
    if (!why.empty()) return "第" + std::to_string(i + 1) + "个服务器：" + why;
  }
  return {};
}

// Expects plain "\n" line ends, as a "\r\n" in the input would become "\r\r\n". Adding the "\r"
// before encoding is sound because in UTF-8 the byte for "\n" never occurs inside a longer
// character. The reserve is only an estimate that saves reallocations.
void write_gbk_crlf(const fs::path& path, const std::string& text_lf) {
  std::string crlf;
  crlf.reserve(text_lf.size() + text_lf.size() / 16);
  for (char c : text_lf) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  write_file_atomic(path, encode_gbk(crlf));
}

}  // namespace

// Offers ports by list length: 0 gives 7000, 6000 and 5000, and 3 gives 7003, 6003 and 5003. The
// three ranges stay apart for counts below 1000; at 1000 the login port reaches 6000. The name is
// left empty, so the proposal fails zone_problem until one is entered.
ZoneRecord proposed_zone(size_t count) {
  ZoneRecord z;
  z.game_port = std::to_string(7000 + count);
  z.db_port = std::to_string(6000 + count);
  z.login_port = std::to_string(5000 + count);
  return z;
}

// Reports the first rule broken and "" when none is. The name limit counts characters and not
// bytes, so 32 Chinese characters fit.
std::string zone_problem(const ZoneRecord& z) {
  if (z.name.empty()) return "服务器名称不能为空";
  if (char_count(z.name) > 32) return "服务器名称「" + z.name + "」过长（最多32个字）";
  // Going byte by byte is enough: the listed characters are ASCII and cannot match part of a
  // multi-byte UTF-8 character.
  for (char c : z.name) {
    if (BATCH_SPECIAL.find(c) != std::string_view::npos) {
      return "服务器名称「" + z.name + "」含有不能用于启动脚本或文件夹名的字符：" + std::string(1, c);
    }
  }
  if (std::string ch = first_non_gbk(z.name); !ch.empty()) {
    return "服务器名称「" + z.name + "」含有 GBK 编码无法保存的字符" + describe_char(ch) +
           "（生成的启动脚本和配置文件是 GBK 编码）";
  }
  std::string why = unsafe_component_reason(z.name);
  if (!why.empty()) return "服务器名称「" + z.name + "」不能用作文件夹名：" + why;
  for (auto [label, p] : {std::pair{"游戏端口", &z.game_port}, {"DB端口", &z.db_port}, {"登录端口", &z.login_port}}) {
    if (!port_ok(*p)) return std::string(label) + "「" + *p + "」应为 1–65535 的整数";
  }
  // size() counts bytes, which equals characters for any map that also passes the loop below,
  // since that admits ASCII only.
  if (z.map.empty() || z.map.size() > 32) return "出生地图「" + z.map + "」应为1–32个字母、数字、下划线或减号";
  for (char c : z.map) {
    const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '-';
    if (!ok) return "出生地图「" + z.map + "」只能由字母、数字、下划线或减号组成";
  }
  return {};
}

std::string zones_problem(const std::vector<ZoneRecord>& zones) {
  for (size_t i = 0; i < zones.size(); ++i) {
    std::string why = zone_problem(zones[i]);
    if (!why.empty()) return "第" + std::to_string(i + 1) + "个服务器（" + zones[i].name + "）：" + why;
  }
  return {};
}

ZoneLoad load_zones(const fs::path& dir) {
  ZoneLoad out;
  JsonRead r = read_json(dir / platform::path_from_utf8(ZONE_FILE), record_shape, 4 * 1024 * 1024);
  out.state = r.state;
  out.problem = r.reason;
  // Any state but Read ends here with an empty list; the caller tells the cases apart by state and
  // problem.
  if (r.state != JsonState::Read) return out;
  for (const auto& z : r.data) {
    ZoneRecord rec;
    // These lookups need no test of their own: record_shape has accepted the document, so each
    // field exists and is a string. Indexing a const Json with a missing key would be undefined.
    rec.name = z["name"].get<std::string>();
    rec.game_port = z["game_port"].get<std::string>();
    rec.db_port = z["db_port"].get<std::string>();
    rec.login_port = z["login_port"].get<std::string>();
    rec.map = z["map"].get<std::string>();
    out.zones.push_back(std::move(rec));
  }
  return out;
}

// Writes all seven fields, although load_zones takes back only five and leaves status and players
// at their defaults. The result's status carries the file path on success and on failure alike.
Result save_zones(const fs::path& dir, const std::vector<ZoneRecord>& zones) {
  Json doc = Json::array();
  for (const auto& z : zones) {
    Json o = Json::object();
    o["name"] = z.name;
    o["game_port"] = z.game_port;
    o["db_port"] = z.db_port;
    o["login_port"] = z.login_port;
    o["map"] = z.map;
    o["status"] = z.status;
    o["players"] = z.players;
    doc.push_back(std::move(o));
  }
  JsonWrite w = write_json(dir / platform::path_from_utf8(ZONE_FILE), doc, record_shape);
  Result r;
  r.ok = w.ok;
  r.severity = w.ok ? Severity::Info : Severity::Error;
  r.message = w.ok ? w.message : "保存失败：" + w.message;
  r.status = platform::path_to_utf8(dir / platform::path_from_utf8(ZONE_FILE));
  return r;
}

// Zone 2 named "甲" becomes "区2_甲". The number keeps folders apart even for equal names, and it
// changes when a zone moves in the list.
std::string zone_folder_name(size_t number, const ZoneRecord& z) { return "区" + std::to_string(number) + "_" + z.name; }

std::string zone_list_text(const std::vector<ZoneRecord>& zones) {
  const std::string rule = "; " + std::string(60, '=');
  std::vector<std::string> L = {rule, ";  多区服务器列表 - 登录时显示供玩家选择", rule, ""};
  for (size_t i = 0; i < zones.size(); ++i) {
    const auto& z = zones[i];
    L.push_back("[服务器" + std::to_string(i + 1) + "]");
    L.push_back("名称=" + z.name);
    L.push_back("游戏端口=" + z.game_port);
    L.push_back("DB端口=" + z.db_port);
    L.push_back("登录端口=" + z.login_port);
    L.push_back("出生地图=" + z.map);
    // Depends on the position alone: the first zone is marked as recommended, whatever its status
    // field says.
    L.push_back(i == 0 ? "状态=推荐" : "状态=正常");
    L.push_back("");
  }
  return join(L, "\n");
}

std::string zone_setup_text(const ZoneRecord& z, size_t number) {
  return join({"[Setup]", "ServerName=" + z.name, "ServerPort=" + z.game_port, "DBServerPort=" + z.db_port,
               "LoginGatePort=" + z.login_port, "Map=" + z.map, "MultiZone=1", "ZoneID=" + std::to_string(number)},
              "\n");
}

std::string zone_batch_text(const std::vector<ZoneRecord>& zones, const fs::path& zone_root) {
  // chcp 936 makes the console read the rest of this GBK file as GBK.
  std::vector<std::string> L = {"@echo off", "chcp 936 >nul", "echo 正在启动所有区服务器...", ""};
  for (size_t i = 0; i < zones.size(); ++i) {
    const auto& z = zones[i];
    const std::string n = std::to_string(i + 1);
    const std::string folder = zone_folder_name(i + 1, z);
    L.push_back("echo 启动区" + n + "：" + z.name + "（端口" + z.game_port + "）");
    // The first quoted argument of start is the window title, so the folder name serves as one.
    // The quotes after /c keep "&&" for the new console instead of the one running this file, and
    // /d lets cd change the drive as well. The path stands here without quotes of its own, which
    // is why generate_zones refuses certain characters in it.
    L.push_back("start \"" + folder + "\" cmd /c \"cd /d " + platform::path_to_utf8(zone_root / platform::path_from_utf8(folder)) + " && M2Server.exe !Setup.ini\"");
    // Waits three seconds before the next zone is started.
    L.push_back("timeout /t 3 /nobreak >nul");
    L.push_back("");
  }
  L.push_back("echo 所有区服务器已启动！");
  L.push_back("pause");
  return join(L, "\n");
}

std::string zone_login_script_text(const std::vector<ZoneRecord>& zones) {
  const std::string rule = "; " + std::string(60, '=');
  std::vector<std::string> L = {rule, ";  登录时显示服务器列表供玩家选择", rule, "", "[@登录选择服务器]", "#IF", "#ACT",
                                "    SENDMSG 0 请选择要进入的服务器："};
  for (size_t i = 0; i < zones.size(); ++i) {
    L.push_back("    SENDMSG 0 " + std::to_string(i + 1) + ". " + zones[i].name + "（端口" + zones[i].game_port + "）");
  }
  // zones[0] exists only in a non-empty list.
  if (!zones.empty()) {
    L.push_back("");
    L.push_back("[@进入服务器1]");
    L.push_back("#IF");
    L.push_back("#ACT");
    L.push_back("    MAPMOVE " + zones[0].map + " 330 330");
    L.push_back("    SENDMSG 0 欢迎进入" + zones[0].name);
  }
  return join(L, "\n");
}

// All checks run before the first write, so a refused list or directory leaves the disk untouched.
// A failure later on keeps the files already written, and the log lists the steps completed up to
// then. Nothing is removed here, so zone folders from an earlier, longer list remain.
ZoneGenerate generate_zones(const fs::path& dir, const std::vector<ZoneRecord>& zones) {
  ZoneGenerate g;
  g.severity = Severity::Error;
  std::error_code ec;
  if (dir.empty() || !fs::is_directory(dir, ec)) {
    g.message = "请选择有效的版本目录！";
    return g;
  }
  if (zones.empty()) {
    g.message = "请先添加服务器！";
    return g;
  }
  if (std::string why = zones_problem(zones); !why.empty()) {
    g.message = why;
    return g;
  }
  const fs::path z = dir / platform::path_from_utf8(ZONE_DIR);
  // The folder's path goes into the batch file's command lines as is.
  for (char c : platform::path_to_utf8(z)) {
    if (std::string_view("&|\"%^<>!").find(c) != std::string_view::npos) {
      g.message = "版本目录的路径含有启动脚本不能使用的字符（" + std::string(1, c) + "）：" + platform::path_to_utf8(z);
      return g;
    }
  }
  auto& log = g.log;
  log.push_back("开始生成多区配置...");
  log.push_back("版本目录：" + platform::path_to_utf8(dir));
  log.push_back("服务器数量：" + std::to_string(zones.size()));
  // Returns a copy of g as it stands, with the severity still Error and the log so far.
  auto fail = [&](const fs::path& p, const std::string& why) {
    g.message = "生成失败：" + platform::path_to_utf8(p) + "\n" + why;
    return g;
  };
  // An existing folder is no error, so generating again writes into the same place.
  fs::create_directories(z, ec);
  if (ec) return fail(z, describe_errno(ec.value()));
  g.folder = z;
  try {
    write_gbk_crlf(z / platform::path_from_utf8("服务器列表.txt"), zone_list_text(zones));
  } catch (const FileError& e) {
    return fail(z / platform::path_from_utf8("服务器列表.txt"), e.what());
  }
  log.push_back("✅ 已生成服务器列表：" + platform::path_to_utf8(z / platform::path_from_utf8("服务器列表.txt")));
  for (size_t i = 0; i < zones.size(); ++i) {
    // The number must be i + 1, as in zone_batch_text, or the start script would look for a folder
    // that does not exist.
    const fs::path zd = z / platform::path_from_utf8(zone_folder_name(i + 1, zones[i]));
    fs::create_directories(zd, ec);
    if (ec) return fail(zd, describe_errno(ec.value()));
    try {
      write_gbk_crlf(zd / "!Setup.ini", zone_setup_text(zones[i], i + 1));
    } catch (const FileError& e) {
      return fail(zd / "!Setup.ini", e.what());
    }
    log.push_back("✅ 区" + std::to_string(i + 1) + "配置已生成：" + platform::path_to_utf8(zd));
  }
  try {
    write_gbk_crlf(z / platform::path_from_utf8("一键启动所有区.bat"), zone_batch_text(zones, z));
  } catch (const FileError& e) {
    return fail(z / platform::path_from_utf8("一键启动所有区.bat"), e.what());
  }
  log.push_back("✅ 已生成一键启动脚本：" + platform::path_to_utf8(z / platform::path_from_utf8("一键启动所有区.bat")));
  try {
    write_gbk_crlf(z / platform::path_from_utf8("登录选择服务器.txt"), zone_login_script_text(zones));
  } catch (const FileError& e) {
    return fail(z / platform::path_from_utf8("登录选择服务器.txt"), e.what());
  }
  log.push_back("✅ 已生成登录选择服务器脚本");
  log.push_back(std::string(50, '='));
  log.push_back("🎉 多区配置生成完成！");
  log.push_back("配置目录：" + platform::path_to_utf8(z));
  log.push_back("共 " + std::to_string(zones.size()) + " 个区，每个区独立端口");
  log.push_back("运行 一键启动所有区.bat 即可同时启动所有服务器");
  log.push_back(std::string(50, '='));
  // Reached only after the last file is written; until this point the severity stays Error.
  g.ok = true;
  g.severity = Severity::Info;
  g.count = static_cast<int64_t>(zones.size());
  return g;
}

// g supplies only the folder, so zones must be the same list that was passed to generate_zones for
// names, ports and numbers to match the files.
std::string zone_generate_summary(const ZoneGenerate& g, const std::vector<ZoneRecord>& zones) {
  std::vector<std::string> L = {"多区配置已生成！", "", "配置目录：" + platform::path_to_utf8(g.folder), "",
                                "共 " + std::to_string(zones.size()) + " 个区："};
  for (size_t i = 0; i < zones.size(); ++i) {
    L.push_back(std::to_string(i + 1) + ". " + zones[i].name + "（端口" + zones[i].game_port + "）");
  }
  L.push_back("");
  L.push_back("运行\"一键启动所有区.bat\"即可同时启动所有服务器。");
  return join(L, "\n");
}

}  // namespace lzk
