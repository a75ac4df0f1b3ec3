#include "cli/zones_cmd.h"

#include <filesystem>
#include <optional>
#include <ostream>

#include "versions/version_manager.h"
#include "zones/zone_list.h"

namespace lzk {
namespace {

constexpr int kOk = 0;
constexpr int kRefused = 1;
constexpr int kUsage = 2;

const char* const kUsageText =
    "用法：lanzhoukit zones <命令> [参数] [--version 名称]\n"
    "\n"
    "命令（作用于当前版本，或 --version 指定的版本；区列表保存在版本目录的 多线程负载配置.json）：\n"
    "  list                          每个区一行：序号、名称、游戏端口、DB端口、登录端口、出生地图（以制表符分隔）\n"
    "  add NAME [GAME DB LOGIN [MAP]]\n"
    "                                添加一个区；端口默认为 7000/6000/5000 加上已有区数，出生地图默认为 0\n"
    "  remove NAME|序号              删除一个区（按名称或从 1 起的序号）\n"
    "  generate                      在版本目录生成 多区配置（服务器列表.txt、每区 !Setup.ini、\n"
    "                                一键启动所有区.bat、登录选择服务器.txt，GBK 编码、CRLF 换行）\n"
    "\n"
    "区名只能用可作文件夹名的字符，不能含 & | \" % ^ < > ! * ? 和路径分隔符；端口为 1–65535 的整数；\n"
    "出生地图由字母、数字、下划线或减号组成。\n"
    "退出码：0 成功；1 操作被拒绝或失败；2 用法错误或没有可用的版本。\n";

int usage(std::ostream& err, const std::string& msg) {
  err << "错误：" << msg << "\n\n" << kUsageText;
  return kUsage;
}

}  // namespace

int run_zones(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) {
    err << kUsageText;
    return kUsage;
  }
  std::vector<std::string> pos;
  std::optional<std::string> version;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& s = args[i];
    if (s == "--help" || s == "-h" || s == "help") {
      out << kUsageText;
      return kOk;
    }
    if (s == "--version") {
      if (i + 1 >= args.size()) return usage(err, "--version 后面需要版本名称");
      version = args[++i];
    } else if (s.starts_with("--")) {
      return usage(err, "未知选项 " + s);
    } else {
      pos.push_back(s);
    }
  }
  const std::string verb = pos.front();
  pos.erase(pos.begin());
  if (verb != "list" && verb != "add" && verb != "remove" && verb != "generate") return usage(err, "未知命令 " + verb);
  if ((verb == "list" || verb == "generate") && !pos.empty()) return usage(err, verb + " 不需要参数");
  if (verb == "add" && pos.size() != 1 && pos.size() != 4 && pos.size() != 5) {
    return usage(err, "add 需要 NAME，或 NAME GAME DB LOGIN [MAP]");
  }
  if (verb == "remove" && pos.size() != 1) return usage(err, "remove 需要且只需要一个区名或序号");

  VersionManager reg;
  const VersionRecord* rec = version ? reg.find(*version) : reg.get_current();
  if (!rec) {
    err << (version ? "未找到版本：" + *version : std::string("请先导入并选中一个版本")) << "\n";
    return kUsage;
  }
  const std::filesystem::path dir = rec->path;
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) {
    err << "版本目录不存在或无法读取：" << rec->path << "\n";
    return kUsage;
  }
  ZoneLoad load = load_zones(dir);
  if (load.state == JsonState::Unreadable) {
    err << ZONE_FILE << " 无法使用（" << load.problem << "）";
    if (verb == "list" || verb == "generate") {
      err << "\n";
      return kRefused;
    }
    err << "，按空列表处理；保存前会把原文件改名保留。\n";
  }
  std::vector<ZoneRecord>& zones = load.zones;

  if (verb == "list") {
    for (size_t i = 0; i < zones.size(); ++i) {
      const auto& z = zones[i];
      out << i + 1 << "\t" << z.name << "\t" << z.game_port << "\t" << z.db_port << "\t" << z.login_port << "\t"
          << z.map << "\n";
    }
    return kOk;
  }
  if (verb == "generate") {
    ZoneGenerate g = generate_zones(dir, zones);
    for (const auto& line : g.log) out << line << "\n";
    if (!g.ok) {
      err << g.message << "\n";
      return kRefused;
    }
    return kOk;
  }
  if (verb == "add") {
    ZoneRecord z = proposed_zone(zones.size());
    z.name = pos[0];
    if (pos.size() >= 4) {
      z.game_port = pos[1];
      z.db_port = pos[2];
      z.login_port = pos[3];
    }
    if (pos.size() == 5) z.map = pos[4];
    if (std::string why = zone_problem(z); !why.empty()) {
      err << "错误：" << why << "\n";
      return kRefused;
    }
    zones.push_back(z);
    Result r = save_zones(dir, zones);
    if (!r.ok) {
      err << r.message << "\n";
      return kRefused;
    }
    if (!r.message.empty()) err << r.message << "\n";
    out << "已添加服务器：" << z.name << "（端口" << z.game_port << "）\n";
    return kOk;
  }
  // remove
  size_t index = zones.size();
  for (size_t i = 0; i < zones.size(); ++i) {
    if (zones[i].name == pos[0]) {
      index = i;
      break;
    }
  }
  if (index == zones.size() && !pos[0].empty() && pos[0].find_first_not_of("0123456789") == std::string::npos &&
      pos[0].size() < 6) {
    const size_t n = std::stoul(pos[0]);
    if (n >= 1 && n <= zones.size()) index = n - 1;
  }
  if (index == zones.size()) {
    err << "未找到服务器：" << pos[0] << "\n";
    return kRefused;
  }
  const std::string name = zones[index].name;
  zones.erase(zones.begin() + static_cast<std::ptrdiff_t>(index));
  Result r = save_zones(dir, zones);
  if (!r.ok) {
    err << r.message << "\n";
    return kRefused;
  }
  if (!r.message.empty()) err << r.message << "\n";
  out << "已删除服务器：" << name << "\n";
  return kOk;
}

}  // namespace lzk
