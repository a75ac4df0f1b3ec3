/*
 * Turns a VersionRecord into the Chinese texts shown to the operator, as separate lines or one
 * string, and leaves display to the caller. Most entries come straight from the record, while
 * ports and map counts are read afresh from the server files through VersionManager on each call,
 * so they can differ from what the import found. Nothing is written here.
 */
#include "versions/version_info.h"

#include <filesystem>

#include "base/platform.h"

namespace lzk {
namespace fs = std::filesystem;

namespace {

// Tells only whether the record holds a path; the disk is not asked, so a file deleted after the
// scan still shows as 已找到.
std::string found(const std::optional<std::string>& p) { return p ? "已找到" : "未找到"; }
std::string base_or_missing(const std::optional<std::string>& p) {
  return p ? platform::path_to_utf8(platform::path_from_utf8(*p).filename()) : "未找到";
}

}  // namespace

std::vector<std::string> version_info_lines(const VersionRecord* rec) {
  if (!rec) {
    return {"尚未导入任何版本。", "",
            "点击左下「＋ 导入版本目录」，选择你的传奇版本根目录（含 Mir200 文件夹的目录），导入后可一键设置端口、增加地图、增加NPC。"};
  }
  // record_json saves a missing import time as "", so an empty text becomes "-" just like an
  // absent one.
  std::vector<std::string> out{
      "版本名称：" + rec->name,
      "版本路径：" + shown_path(rec->path),
      "引擎类型：" + rec->engine,
      "导入时间：" + (rec->added_at && !rec->added_at->empty() ? *rec->added_at : std::string("-")),
      "",
  };
  // Unlike the map and NPC lines below, the configuration file is checked on disk; with `ec` a
  // failed check means 未找到 instead of an exception.
  std::error_code ec;
  if (rec->config && fs::is_regular_file(platform::path_from_utf8(*rec->config), ec)) {
    out.push_back("配置文件：" + shown_path(*rec->config));
    auto ports = VersionManager::read_ports(*rec);
    if (ports.empty()) {
      out.push_back("（配置文件中未检测到端口项）");
    } else {
      out.push_back("检测到端口：");
      for (const auto& p : ports) out.push_back("    " + p.key + " = " + p.value);
    }
  } else {
    out.push_back("配置文件：未找到（.ini）");
  }
  out.push_back("");
  out.push_back("地图配置文件(MapInfo.txt)：" + found(rec->mapinfo));
  out.push_back("NPC配置文件(Npcs.txt)：" + found(rec->npcs));
  out.push_back("商人配置文件(Merchant.txt)：" + found(rec->merchant));
  if (rec->monitems) {
    out.push_back("爆率目录(MonItems)：已找到（" + std::to_string(rec->drop_count) + " 个爆率文件，已自动加载）");
  } else {
    out.push_back("爆率目录(MonItems)：未找到");
  }
  // read_maps returns an empty list for a file it cannot open, so that case shows as 0.
  if (rec->mapinfo) out.push_back("当前地图数量：" + std::to_string(VersionManager::read_maps(*rec).size()));
  return out;
}

std::vector<std::string> import_summary_lines(const VersionRecord& rec, bool loaded) {
  std::vector<std::string> out{
      "已导入版本「" + rec.name + "」",
      "引擎：" + rec.engine,
      "配置文件：" + base_or_missing(rec.config),
      "地图文件：" + base_or_missing(rec.mapinfo),
      "NPC文件：" + base_or_missing(rec.npcs),
  };
  if (rec.monitems) {
    out.push_back("爆率目录：MonItems");
    out.push_back("爆率文件：" + std::to_string(rec.drop_count) + (loaded ? " 个（已自动加载到爆率调整）" : " 个"));
  } else {
    out.push_back("爆率目录：未找到");
  }
  return out;
}

std::string ports_panel_info(const VersionRecord& rec) {
  // The fallback 未找到 is valid UTF-8, so shown_path returns it unchanged.
  std::string info = "版本：【" + rec.name + "】 " + rec.engine + "\n路径：" + shown_path(rec.path) + "\n配置文件：" +
                     shown_path(rec.config.value_or("未找到")) + "\n地图文件：" + shown_path(rec.mapinfo.value_or("未找到")) +
                     "\nNPC文件：" + shown_path(rec.npcs.value_or("未找到"));
  if (rec.mapinfo) info += "\n地图数量：" + std::to_string(VersionManager::read_maps(rec).size());
  return info;
}

std::string no_ports_message() {
  return join_lines({"当前版本配置文件中未检测到端口项", "", "请确认：", "1. 版本目录已正确导入",
                     "2. 配置文件中存在 xxxPort=数字 格式的端口项", "3. 可点击「重新扫描配置」后重试"});
}

}  // namespace lzk
